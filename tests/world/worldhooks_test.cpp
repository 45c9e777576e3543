// The world's seams: the stand-in reader of script data sections follows
// the script text's rules (comments, labels, number forms, lists), and the
// other stand-ins do what the world needs until their modules exist.
#include "world/worldhooks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/maths.h"
#include "support/world.h"

namespace {

class WorldHooksTest : public worldtest::WorldTest {
 protected:
  SectionArgs args;
  const char* Read(const char* text, const char* name, std::initializer_list<uint8_t> codes) {
    std::vector<uint8_t> list(codes);
    list.push_back(SECARG_END);
    return WORLD_Hooks.readSection(text, name, list.data(), &args);
  }
};

TEST_F(WorldHooksTest, SectionsAreFoundByNameInAnyCase) {
  const char* text = "; #DIMS(9) in a comment is still a hash\r\n#dimsx(1)\r\n#dims(2,3)\r\n#ROOT\r\n";
  // The scan looks at every '#', comments included, and the first match wins.
  ASSERT_NE(Read(text, "DIMS", {SECARG_INT1}), nullptr);
  EXPECT_EQ(args.integer[0], 9);
  EXPECT_EQ(Read(text, "DIM", {}), nullptr);
  EXPECT_NE(Read(text, "DIMSX", {SECARG_INT1}), nullptr);
  EXPECT_EQ(args.integer[0], 1);
  EXPECT_TRUE(WORLD_HasSection(text, "root"));
  EXPECT_FALSE(WORLD_HasSection(text, "ROOTS"));
  EXPECT_FALSE(WORLD_HasSection(nullptr, "ROOT"));
  EXPECT_EQ(Read(nullptr, "DIMS", {SECARG_INT1}), nullptr);
}

TEST_F(WorldHooksTest, NumbersReadAsTheScriptReadsThem) {
  struct Case {
    const char* text;
    int32_t integer;
    float real;
  };
  const Case cases[] = {
      {"#N(12)", 12, 12.0f},       {"#N(-12)", -12, -12.0f},  {"#N(abc)", 1, 1.0f},
      {"#N(x5)", 15, 15.0f},       {"#N(5x)", 1, 1.0f},       {"#N()", 0, 0.0f},
      {"#N(-0.25)", 125, -0.25f},  {"#N(1.5.5)", 15, 2.0f},   {"#N(0.5f)", 1, 1.0f},
      {"#N 7", 7, 7.0f},           {"#N(/c\r\n3)", 3, 3.0f},  {"#N([lbl]4)", 4, 4.0f},
  };
  for (const Case& c : cases) {
    ASSERT_NE(Read(c.text, "N", {SECARG_INT1}), nullptr) << c.text;
    EXPECT_EQ(args.integer[0], c.integer) << c.text;
    ASSERT_NE(Read(c.text, "N", {SECARG_FLOAT1}), nullptr) << c.text;
    EXPECT_FLOAT_EQ(args.real[0], c.real) << c.text;
  }
  // R(a,b): a to a + b - 1, drawn from the game's generator.
  std::set<int32_t> seen;
  for (int i = 0; i < 200; i++) {
    ASSERT_NE(Read("#N(R(2,3),7)", "N", {SECARG_INT1, SECARG_INT2}), nullptr);
    seen.insert(args.integer[0]);
    EXPECT_EQ(args.integer[1], 7);   // reading goes on after the closing parenthesis
  }
  EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));
  // Nested far beyond sense, it still ends.
  std::string deep = "#N(";
  for (int i = 0; i < 5000; i++) deep += "R(";
  ASSERT_NE(Read(deep.c_str(), "N", {SECARG_INT1, SECARG_FLOAT1}), nullptr);
}

TEST_F(WorldHooksTest, ArgumentsAfterTheClosingParenthesisAreAbsent) {
  ASSERT_NE(Read("#GRAVITY(0.3) 5\r\n", "GRAVITY", {SECARG_FLOAT1, SECARG_FLOAT2, SECARG_WORD1}), nullptr);
  EXPECT_FLOAT_EQ(args.real[0], 0.3f);
  EXPECT_EQ(args.real[1], 0.0f);
  EXPECT_STREQ(args.word[0], "");
}

TEST_F(WorldHooksTest, WordsKeepTheirParentheses) {
  ASSERT_NE(Read("#LEECH(HEAD, B(3), 0, PD)", "LEECH", {SECARG_WORD1, SECARG_WORD2, SECARG_INT1, SECARG_WORD3}), nullptr);
  EXPECT_STREQ(args.word[0], "HEAD");
  EXPECT_STREQ(args.word[1], "B(3)");
  EXPECT_EQ(args.integer[0], 0);
  EXPECT_STREQ(args.word[2], "PD");
  ASSERT_NE(Read("#GO(V(1.5,2,3))", "GO", {SECARG_WORD1}), nullptr);
  EXPECT_STREQ(args.word[0], "V(1.5,2,3)");
  char word[8];
  EXPECT_TRUE(WORLD_SectionWord("#NAME(ROOM01_LONG_NAME)", "NAME", word, sizeof word));
  EXPECT_STREQ(word, "ROOM01_");   // cut to the buffer
  EXPECT_FALSE(WORLD_SectionWord("#OTHER(X)", "NAME", word, sizeof word));
  EXPECT_STREQ(word, "");
  // An open parenthesis at the end of the text ends the word.
  ASSERT_NE(Read("#W(ABC(1,2", "W", {SECARG_WORD1}), nullptr);
  EXPECT_STREQ(args.word[0], "ABC(1,2");
  float f[3] = {9, 9, 9};
  EXPECT_TRUE(WORLD_SectionFloats("#AMBIENT(0.1,0.2)", "AMBIENT", f, 3));
  EXPECT_FLOAT_EQ(f[1], 0.2f);
  EXPECT_EQ(f[2], 0.0f);
}

TEST_F(WorldHooksTest, NumberListsReadDigitsAndStopAtTheirRoom) {
  struct Case {
    const char* text;
    std::vector<int32_t> want;   // with the terminator
  };
  const Case cases[] = {
      {"#AREAS(3,4,5)", {3, 4, 5, -1}},
      {"#AREAS(3,0)", {3, -1}},
      {"#AREAS(1, 2)", {1, 0, 2, -1}},
      {"#AREAS()", {-1}},
      {"#OTHER(1)", {-1}},
      {"#AREAS(1,2,3,4,5,6,7)", {1, 2, 3, 4, -1}},   // room for four
  };
  for (const Case& c : cases) {
    int32_t list[5] = {77, 77, 77, 77, 77};
    const int32_t n = WORLD_Hooks.readNumberList(c.text, "AREAS", list, 4, -1);
    EXPECT_EQ(n, (int32_t)c.want.size() - 1) << c.text;
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(list[i], c.want[i]) << c.text << " at " << i;
  }
}

}  // namespace
