// Script text readers: skipping, every argument kind as a table of texts,
// slots kept inside their room, data sections, number lists, labels and
// position sources on real objects (a puppet's bones included).
#include "script/scrtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "render/view.h"
#include "script/script_fixture.h"

namespace {

using script_fixture::ExpectVector;
using script_fixture::ScriptTest;

// A null name on either side compares as different instead of being read, so callers may pass a
// name they did not find.
TEST(ScrText, NamesCompareWithoutRegardToCase) {
  EXPECT_TRUE(SCR_SameName("area", "AREA"));
  EXPECT_TRUE(SCR_SameName("Game", "gAME"));
  EXPECT_FALSE(SCR_SameName("AREA", "AREAS"));
  EXPECT_FALSE(SCR_SameName("AREA", "ARE"));
  // '[' is 0x5B and '{' is 0x7B, as far apart as 'A' and 'a', so a fold that just sets the 0x20
  // bit would make these two equal.
  EXPECT_FALSE(SCR_SameName("[", "{"));   // only letters fold
  EXPECT_FALSE(SCR_SameName(nullptr, "A"));
  EXPECT_FALSE(SCR_SameName("A", nullptr));
}

TEST(ScrText, SkippingStepsOverCommentsLabelsAndSeparators) {
  struct Case {
    const char* text;
    const char* spaceRest;   // after SCR_SkipSpace
    const char* argRest;     // after SCR_SkipToArg
  };
  // The two skips differ at ')': SCR_SkipSpace steps over it, while SCR_SkipToArg stops there, so
  // that an argument reader can see that the list has ended. Both stop at '#', '{' and '}', which
  // carry meaning for the script.
  const Case cases[] = {
      {" \t\r\n(,]KEY", "KEY", "KEY"},
      {"; comment (x)\r\nKEY", "KEY", "KEY"},
      {"/ also a comment\rKEY", "KEY", "KEY"},
      {"// two slashes\r\n  KEY", "KEY", "KEY"},
      {"[LABEL]KEY", "KEY", "KEY"},
      {") KEY", "KEY", ") KEY"},
      {"  #SECTION", "#SECTION", "#SECTION"},
      {" { KEY", "{ KEY", "{ KEY"},
      {" } ", "} ", "} "},
      // Interrupted by the end of the text: the skip stops at the end.
      {"; no line end", "", ""},
      {"[no close", "", ""},
  };
  for (const Case& c : cases) {
    // The result is wrapped in a std::string so that EXPECT_EQ compares characters; two bare char
    // pointers would be compared by address.
    EXPECT_EQ(std::string(SCR_SkipSpace(c.text)), c.spaceRest) << c.text;
    EXPECT_EQ(std::string(SCR_SkipToArg(c.text)), c.argRest) << c.text;
  }
  // The empty text stands for the terminator, which counts as a separator, so a reader that runs
  // up to the next separator also stops at the end of the text.
  for (const char* sep : {"", "\t", "\n", "\r", " ", "(", ")", ",", "/", ";", "[", "]"})
    EXPECT_TRUE(SCR_IsSeparator(sep)) << "'" << sep << "'";
  // '#', '{' and '}' do not separate, which is why WordsKeepParenthesesOnlyWhenAsked gets "A#B{C}"
  // back as one word.
  for (const char* other : {"A", "#", "{", "}", "'", "-", ".", "!"}) EXPECT_FALSE(SCR_IsSeparator(other)) << other;
}

TEST(ScrText, IntegersReadDigitsAndTurnOtherCharactersIntoOne) {
  struct Case {
    const char* text;
    int32_t value;
    const char* rest;
  };
  // A digit makes the value ten times itself plus the digit; any other character inside the number
  // sets it to 1 and drops the minus. So "x5" is 1, then 1 * 10 + 5 = 15, "5x" ends at 1, and
  // "-x5" is 15 and not -15. 4294967297 is 2^32 + 1 and wraps to 1 in 32 bits. An argument that is
  // missing before ')' reads as 0 and leaves the ')' in place.
  const Case cases[] = {
      {"12", 12, ""},        {"-12)", -12, ")"},     {"abc,", 1, ","},        {"TRUE", 1, ""},
      {"5x", 1, ""},         {"x5", 15, ""},          {"-x5", 15, ""},         {"()", 0, ")"},
      {" ( 7 , 8)", 7, " , 8)"}, {")", 0, ")"},         {"", 0, ""},             {"4294967297", 1, ""},
  };
  for (const Case& c : cases) {
    // The -99 matches no row, so a reader that returned without writing its result would show up,
    // also in the rows that expect 0.
    int32_t v = -99;
    const char* end = SCR_ReadInt(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::string(end), c.rest) << c.text;
  }
}

TEST(ScrText, RandomIntegersAndFloatsStayInTheirRange) {
  // This test reseeds the generator below and has no fixture to put the state back, so it keeps
  // the state itself and restores it on its last line.
  const uint32_t saved = MATH_TestGetRandState();
  std::set<int32_t> seen;
  // The second number of R is a count for integers and a width for floats: R(2,3) gives 2, 3 or 4,
  // and R(1.5,2) gives 1.5 up to but not including 3.5. 200 draws are plenty for each of the three
  // integers to turn up, which the set comparison after the loop relies on.
  for (int i = 0; i < 200; i++) {
    int32_t v = 0;
    const char* after = SCR_ReadInt("R(2,3) next", &v);
    EXPECT_GE(v, 2);
    EXPECT_LE(v, 4);
    EXPECT_STREQ(after, " next") << "one past the closing ')'";
    seen.insert(v);
    float f = 0;
    SCR_ReadFloat("R(1.5,2)", &f);
    EXPECT_GE(f, 1.5f);
    EXPECT_LT(f, 3.5f);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));
  // The draw is the generator's: the same state gives the same value.
  MATH_TestSetRandState(77);
  int32_t a = 0, b = 0;
  SCR_ReadInt("R(0,1000)", &a);
  MATH_TestSetRandState(77);
  // Equal values from equal states mean that the reader hands its two numbers to MATH_RandInt
  // unchanged and as its first draw.
  b = MATH_RandInt(0, 1000);
  EXPECT_EQ(a, b);
  // Nesting is bounded; cut texts end at the terminator.
  int32_t v = 0;
  // After a complete R(a,b) the reader steps one past the ')'. Here there is none, so it has to
  // stay on the terminator; one step more would leave the text.
  EXPECT_EQ(*SCR_ReadInt("R", &v), 0);
  const char* deep = "R(R(R(R(R(R(R(1,1),1),1),1),1),1),1)";
  const char* end = SCR_ReadInt(deep, &v);
  // The check is loose on purpose: past the nesting limit the value and the exact stopping place
  // are not fixed here, only that the reader moves on and stays inside the text.
  EXPECT_TRUE(end > deep && end <= deep + strlen(deep));
  MATH_TestSetRandState(saved);
}

TEST(ScrText, FloatsFollowTheDigitRulesInSinglePrecision) {
  struct Case {
    const char* text;
    float value;
    const char* rest;
  };
  // The integer rule holds here too: another character sets the value to 1, so "0.5f" is 1 and
  // "x.5" is 1 + 0.5. A second point starts the tenths again: "1.5.5" is 1 + 0.5 + 0.5 = 2, not
  // 1.55.
  const Case cases[] = {
      {"-0.25", -0.25f, ""},   {"1.25)", 1.25f, ")"}, {"1.5.5", 2.0f, ""},   {"0.5f", 1.0f, ""},
      {"x.5", 1.5f, ""},       {"-y", 1.0f, ""},      {"()", 0.0f, ")"},     {"3", 3.0f, ""},
      {".75", 0.75f, ""},
  };
  for (const Case& c : cases) {
    float v = -99;
    const char* end = SCR_ReadFloat(c.text, &v);
    EXPECT_FLOAT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::string(end), c.rest) << c.text;
  }
  // The digit steps are 32-bit float steps, not a correctly rounded parse.
  float v = 0;
  SCR_ReadFloat("0.3", &v);
  const float step = 0.0f + 3.0f * 0.1f;
  // This comparison is exact, while the EXPECT_FLOAT_EQ used for the table accepts results up to
  // four units in the last place apart.
  EXPECT_EQ(v, step);
}

TEST(ScrText, WordsKeepParenthesesOnlyWhenAsked) {
  struct Case {
    const char* text;
    bool keep;
    const char* word;
    const char* rest;
  };
  // With keep set, a '(' inside a word opens a nested part in which commas do not end the word, so
  // "V(R(1,2),3,4)" stays whole. A '(' before the word is just a separator that is skipped, so the
  // ')' after "(WORD)" has no partner and ends the word. Without keep, the first '(' ends it.
  const Case cases[] = {
      {"V(1.5,2,3) next", true, "V(1.5,2,3)", " next"},
      {"R(1,5),", true, "R(1,5)", ","},
      {"SE(3)", false, "SE", "(3)"},
      {"SE(3)", true, "SE(3)", ""},
      {"V(R(1,2),3,4)", true, "V(R(1,2),3,4)", ""},
      {"  (WORD)", true, "WORD", ")"},
      {")", true, "", ")"},
      {"A#B{C}", false, "A#B{C}", ""},
      {"V(1,2", true, "V(1,2", ""},   // cut by the end of the text
  };
  for (const Case& c : cases) {
    char word[SCR_WORD_SIZE];
    // Filling the slot with 'x' lets the loop below see that the reader zeroes the whole rest of
    // the slot and not just one terminator.
    memset(word, 'x', sizeof word);
    const char* end = SCR_ReadWord(c.text, word, sizeof word, c.keep);
    EXPECT_STREQ(word, c.word) << c.text;
    EXPECT_EQ(std::string(end), c.rest) << c.text;
    for (size_t i = strlen(word); i < sizeof word; i++) ASSERT_EQ(word[i], 0) << c.text << " byte " << i;
  }
  // A word longer than its slot is cut to the slot; the whole word is consumed.
  const std::string longWord(700, 'W');
  const std::string text = longWord + " after";
  char word[SCR_WORD_SIZE];
  const char* end = SCR_ReadWord(text.c_str(), word, sizeof word, true);
  EXPECT_EQ(strlen(word), (size_t)SCR_WORD_SIZE - 1);
  EXPECT_STREQ(end, " after");
  // Four bytes hold three characters and the terminator, so the size passed counts the terminator.
  char small[4];
  SCR_ReadWord("ABCDEFG", small, sizeof small, false);
  EXPECT_STREQ(small, "ABC");
}

TEST(ScrText, StringsQuotesApostrophesAndTheirLimit) {
  struct Case {
    const char* text;
    const char* value;
    const char* rest;
  };
  // A quote followed by a lower-case letter is an apostrophe and stays in the text, as in "it's";
  // before an upper-case letter, a space or the end it closes the string. Inside quotes commas and
  // semicolons are plain text. A string that is never closed keeps what was read and gets the
  // error mark appended.
  const Case cases[] = {
      {"'it's here' x", "it's here", " x"},
      {"'IT'S'", "IT", "S'"},       // a quote before an upper-case letter ends it
      {"'a, b; c'", "a, b; c", ""},
      {"plain(word)", "plain", "(word)"},
      {"()", "", ")"},
      {"'open", "openERROR IN STRING", ""},
  };
  for (const Case& c : cases) {
    char s[SCR_STRING_SIZE];
    const char* end = SCR_ReadString(c.text, s, sizeof s);
    EXPECT_STREQ(s, c.value) << c.text;
    EXPECT_EQ(std::string(end), c.rest) << c.text;
  }
  // After 2002 characters the string is cut and marked; the rest is left
  // to be read as ordinary text.
  const std::string text = "'" + std::string(2100, 'q') + "' tail";
  char s[SCR_STRING_SIZE];
  const char* end = SCR_ReadString(text.c_str(), s, sizeof s);
  EXPECT_EQ(std::string(s), std::string(SCR_STRING_LIMIT, 'q') + SCR_STRING_ERROR);
  // The 1 is the opening quote. Of the 2100 letters those past the limit are not consumed, so the
  // next reader starts in the middle of them.
  EXPECT_EQ(end, text.c_str() + 1 + SCR_STRING_LIMIT);
  // A small buffer keeps the mark inside it.
  char tiny[20];
  SCR_ReadString(text.c_str(), tiny, sizeof tiny);
  EXPECT_EQ(std::string(tiny), std::string(4, 'q') + SCR_STRING_ERROR);
}

TEST(ScrText, CharactersRawTextAndParsedSlots) {
  char c = 0;
  EXPECT_STREQ(SCR_ReadChar("XY", &c), "Y");
  EXPECT_EQ(c, 'X');
  // '*' stands for a character that is absent. The ')' is not taken as the character and stays
  // unread, so later arguments of the same list are absent too.
  EXPECT_STREQ(SCR_ReadChar(" )", &c), ")");
  EXPECT_EQ(c, '*');
  EXPECT_STREQ(SCR_ReadChar("", &c), "");
  EXPECT_EQ(c, '*');

  char raw[SCR_RAW_SIZE];
  // Raw text is copied with its spaces and commas up to the ')', which is consumed; without a ')'
  // it runs to the end of the text.
  EXPECT_STREQ(SCR_ReadRawArg("(1, 2,3) next", raw, sizeof raw), " next");
  EXPECT_STREQ(raw, "1, 2,3");
  EXPECT_STREQ(SCR_ReadRawArg("() next", raw, sizeof raw), " next");
  EXPECT_STREQ(raw, "");
  EXPECT_STREQ(SCR_ReadRawArg("(1,2", raw, sizeof raw), "");
  EXPECT_STREQ(raw, "1,2");

  const char* text = "(SET, -4, 2.5, 'two words', Q, more)";
  // Each call returns the place where the next argument begins, so the calls must follow the order
  // of the text. The number in a code picks the slot, counted from 1, so SCR_ARG_INT2 writes
  // integer[1] although it is the first integer read.
  const char* p = SCR_ParseArg(SCR_ARG_WORD1, text);
  p = SCR_ParseArg(SCR_ARG_INT2, p);
  p = SCR_ParseArg(SCR_ARG_FLOAT3, p);
  p = SCR_ParseArg(SCR_ARG_STRING1, p);
  p = SCR_ParseArg(SCR_ARG_CHAR2, p);
  // Codes 0 and 19 read nothing and return the very pointer they were given, so the raw read that
  // follows still finds "more".
  EXPECT_EQ(SCR_ParseArg(0, p), p);
  EXPECT_EQ(SCR_ParseArg(19, p), p);
  p = SCR_ParseArg(SCR_ARG_RAW, p);
  EXPECT_STREQ(SCR_Args.word[0], "SET");
  EXPECT_EQ(SCR_Args.integer[1], -4);
  EXPECT_FLOAT_EQ(SCR_Args.real[2], 2.5f);
  EXPECT_STREQ(SCR_Args.string[0], "two words");
  EXPECT_EQ(SCR_Args.character[1], 'Q');
  EXPECT_STREQ(SCR_Args.raw, "more");
  EXPECT_STREQ(p, "");

  // The loop relies on the codes from SCR_ARG_CHAR1 to SCR_ARG_RAW being consecutive. The slots
  // checked afterwards are the ones filled above, so a code that did not reset its slot would
  // leave a visible value.
  for (int code = SCR_ARG_CHAR1; code <= SCR_ARG_RAW; code++) SCR_ResetArg(code);
  EXPECT_EQ(SCR_Args.character[1], '*');
  EXPECT_STREQ(SCR_Args.word[0], "");
  EXPECT_EQ(SCR_Args.word[0][5], 0);
  EXPECT_STREQ(SCR_Args.string[0], "");
  EXPECT_EQ(SCR_Args.integer[1], 0);
  EXPECT_EQ(SCR_Args.real[2], 0.0f);
  EXPECT_STREQ(SCR_Args.raw, "") << "an absent raw text is empty, not the last one";
}

TEST(ScrText, SectionsAreFoundByWholeNameInAnyCase) {
  // The neighbours are chosen to catch partial matches: "DIMS" is the start of "#DIMSX", and "DIM"
  // the start of both. #GRAVITY occurs twice with different values, and #FLAG has no parentheses
  // and does not begin its line.
  const char* text = "; settings\r\n#dims(3, 4)\r\n#DIMSX(9)\r\n#GRAVITY(0.3)\r\n#Gravity(5)\r\n#NAME(LIFT_A) #FLAG";
  ASSERT_NE(SCR_ReadSection(text, "DIMS", {SCR_ARG_INT1, SCR_ARG_INT2}), nullptr);
  EXPECT_EQ(SCR_Args.integer[0], 3);
  EXPECT_EQ(SCR_Args.integer[1], 4);
  EXPECT_EQ(SCR_ReadSection(text, "DIMSX2"), nullptr);
  EXPECT_EQ(SCR_ReadSection(text, "DIM"), nullptr);
  ASSERT_NE(SCR_ReadSection(text, "dimsx", {SCR_ARG_INT1}), nullptr);
  EXPECT_EQ(SCR_Args.integer[0], 9);
  // The first of two wins; arguments after the ')' are absent.
  SCR_Args.real[1] = 7.0f;
  ASSERT_NE(SCR_ReadSection(text, "GRAVITY", {SCR_ARG_FLOAT1, SCR_ARG_FLOAT2}), nullptr);
  EXPECT_FLOAT_EQ(SCR_Args.real[0], 0.3f);
  EXPECT_EQ(SCR_Args.real[1], 0.0f);
  ASSERT_NE(SCR_ReadSection(text, "NAME", {SCR_ARG_WORD1}), nullptr);
  EXPECT_STREQ(SCR_Args.word[0], "LIFT_A");
  EXPECT_TRUE(SCR_HasSection(text, "flag"));
  EXPECT_FALSE(SCR_HasSection(text, "MISSING"));
  EXPECT_EQ(SCR_ReadSection(nullptr, "DIMS"), nullptr);
  EXPECT_EQ(SCR_ReadSection(text, nullptr), nullptr);
  // A section name longer than the compared name does not match its cut.
  const std::string longName(200, 'N');
  const std::string longText = "#" + longName + "(1)";
  EXPECT_EQ(SCR_ReadSection(longText.c_str(), longName.substr(0, SCR_NAME_SIZE - 1).c_str()), nullptr);
  // A section at the very end of the text reads every argument as absent.
  EXPECT_NE(SCR_ReadSection("#END", "END", {SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_RAW}), nullptr);
  EXPECT_STREQ(SCR_Args.word[0], "");
}

TEST(ScrText, NumberListsStayInsideTheirRoom) {
  struct Case {
    const char* text;
    std::vector<int32_t> want;   // terminator included
  };
  // This list has its own rule: any character that is not a digit closes the current number. In
  // "(1, 2)" the comma closes 1, the space closes an empty number, stored as 0, and then comes 2;
  // "(-7)" gives 0 and 7 the same way. A 0 still open at the ')' is not stored, which is why
  // "(3,0)" gives just 3 and "()" gives nothing.
  const Case cases[] = {
      {"#AREAS(3,4,5)", {3, 4, 5, -1}},
      {"#AREAS(3,0)", {3, -1}},
      {"#AREAS(1, 2)", {1, 0, 2, -1}},
      {"#AREAS(-7)", {0, 7, -1}},
      {"#AREAS()", {-1}},
      {"#OTHER(1)", {-1}},
  };
  for (const Case& c : cases) {
    // The room passed is 30 numbers without the terminator, so the array needs 31 places.
    int32_t list[31];
    const int32_t n = SCR_ReadNumberList(c.text, "AREAS", list, 30, -1);
    EXPECT_EQ(n, (int32_t)c.want.size() - 1) << c.text;
    EXPECT_EQ(std::vector<int32_t>(list, list + n + 1), c.want) << c.text;
  }
  std::string many = "#AREAS(";
  for (int i = 1; i <= 40; i++) many += std::to_string(i) + ",";
  many += ")";
  int32_t list[32];
  list[31] = 12345;   // one past the room and the terminator
  // Of the 40 numbers the first 30 are kept. The count returned leaves out the terminator, which
  // goes to index 30.
  EXPECT_EQ(SCR_ReadNumberList(many.c_str(), "AREAS", list, 30, -1), 30);
  EXPECT_EQ(list[29], 30);
  EXPECT_EQ(list[30], -1);
  EXPECT_EQ(list[31], 12345);
  // With neither text nor name the raw slot is read as it stands.
  strcpy(SCR_Args.raw, "8,9");
  // The raw slot holds no parentheses, so the end of the text closes the last number just as a ')'
  // does.
  EXPECT_EQ(SCR_ReadNumberList(nullptr, nullptr, list, 30, -1), 2);
  EXPECT_EQ(list[1], 9);
}

TEST(ScrText, LabelsAreSearchedWithinTheirSection) {
  const char* text = "\r\n{ SLEEP(1) [Loop] WAIT(1) { [inner] } }\r\n#ROUTINE OTHER\r\n{ [FAR] }";
  const char* at = SCR_FindLabelIn(text, "LOOP");
  // The pointer returned stands on the label's ']', not on the first word after it; the separator
  // skip takes it from there.
  EXPECT_STREQ(std::string(at).substr(0, 8).c_str(), "] WAIT(1");
  // The depth is the number of '{' still open at that place: 1 inside the routine's block, 2
  // inside the nested one.
  EXPECT_EQ(SCR_BlockDepth(text, at), 1);
  EXPECT_EQ(SCR_BlockDepth(text, SCR_FindLabelIn(text, "INNER")), 2);
  EXPECT_EQ(SCR_FindLabelIn(text, "MISSING"), text) << "a missing label starts over";
  EXPECT_EQ(SCR_FindLabelIn(text, "FAR"), text) << "another section's label is not this routine's";
  const char* cut = "[cut";   // a label the end of the text interrupts
  // Offset 4 is the terminator, where the ']' would have been, so a cut label still counts as
  // found.
  EXPECT_EQ(SCR_FindLabelIn(cut, "CUT"), cut + 4);
}

// Sections as the world modules read them.
class ScrSectionTest : public ::testing::Test {
 protected:
  // A reference to the shared slots, not a copy: each Read overwrites what the one before left, so
  // values must be checked before the next call. This fixture does not clear them between tests.
  const ScriptArgs& args = SCR_Args;
  const char* Read(const char* text, const char* name, std::initializer_list<uint8_t> codes) {
    return SCR_ReadSection(text, name, codes);
  }
};

TEST_F(ScrSectionTest, SectionsAreFoundByNameInAnyCase) {
  // The first hash gives 9 and the real section further down would give 2, so the value read tells
  // which of them was matched.
  const char* text = "; #DIMS(9) in a comment is still a hash\r\n#dimsx(1)\r\n#dims(2,3)\r\n#ROOT\r\n";
  // The scan looks at every '#', comments included, and the first match wins.
  ASSERT_NE(Read(text, "DIMS", {SCR_ARG_INT1}), nullptr);
  EXPECT_EQ(args.integer[0], 9);
  EXPECT_EQ(Read(text, "DIM", {SCR_ARG_END}), nullptr);
  EXPECT_NE(Read(text, "DIMSX", {SCR_ARG_INT1}), nullptr);
  EXPECT_EQ(args.integer[0], 1);
  EXPECT_TRUE(SCR_HasSection(text, "root"));
  EXPECT_FALSE(SCR_HasSection(text, "ROOTS"));
  EXPECT_FALSE(SCR_HasSection(nullptr, "ROOT"));
  EXPECT_EQ(Read(nullptr, "DIMS", {SCR_ARG_INT1}), nullptr);
}

TEST_F(ScrSectionTest, NumbersReadAsTheScriptReadsThem) {
  struct Case {
    const char* text;
    int32_t integer;
    float real;
  };
  // The same text is read once as an integer and once as a float, and the point makes the
  // difference. As an integer "-0.25" meets '.', which sets 1 and drops the minus, then 2 and 5
  // make 12 and 125. Arguments also work without parentheses and after a comment or a label.
  const Case cases[] = {
      {"#N(12)", 12, 12.0f},       {"#N(-12)", -12, -12.0f},  {"#N(abc)", 1, 1.0f},
      {"#N(x5)", 15, 15.0f},       {"#N(5x)", 1, 1.0f},       {"#N()", 0, 0.0f},
      {"#N(-0.25)", 125, -0.25f},  {"#N(1.5.5)", 15, 2.0f},   {"#N(0.5f)", 1, 1.0f},
      {"#N 7", 7, 7.0f},           {"#N(/c\r\n3)", 3, 3.0f},  {"#N([lbl]4)", 4, 4.0f},
  };
  for (const Case& c : cases) {
    ASSERT_NE(Read(c.text, "N", {SCR_ARG_INT1}), nullptr) << c.text;
    EXPECT_EQ(args.integer[0], c.integer) << c.text;
    ASSERT_NE(Read(c.text, "N", {SCR_ARG_FLOAT1}), nullptr) << c.text;
    EXPECT_FLOAT_EQ(args.real[0], c.real) << c.text;
  }
  // R(a,b): a to a + b - 1, drawn from the game's generator.
  std::set<int32_t> seen;
  for (int i = 0; i < 200; i++) {
    ASSERT_NE(Read("#N(R(2,3),7)", "N", {SCR_ARG_INT1, SCR_ARG_INT2}), nullptr);
    seen.insert(args.integer[0]);
    EXPECT_EQ(args.integer[1], 7);   // reading goes on after the closing parenthesis
  }
  EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));
  // Nested far beyond sense, it still ends.
  std::string deep = "#N(";
  for (int i = 0; i < 5000; i++) deep += "R(";
  // No value is checked, because the point is that the call returns: 5000 levels without a single
  // ')' must not be followed to the bottom.
  ASSERT_NE(Read(deep.c_str(), "N", {SCR_ARG_INT1, SCR_ARG_FLOAT1}), nullptr);
}

TEST_F(ScrSectionTest, ArgumentsAfterTheClosingParenthesisAreAbsent) {
  // The 5 stands where a second float would be looked for, so it would land in real[1] if reading
  // went on past the ')'.
  ASSERT_NE(Read("#GRAVITY(0.3) 5\r\n", "GRAVITY", {SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_WORD1}), nullptr);
  EXPECT_FLOAT_EQ(args.real[0], 0.3f);
  EXPECT_EQ(args.real[1], 0.0f);
  EXPECT_STREQ(args.word[0], "");
}

TEST_F(ScrSectionTest, WordsKeepTheirParentheses) {
  // The ')' of "B(3)" belongs to the word and must not end the section, or the 0 and "PD" would
  // read as absent. Slots are counted for each kind separately, so the third argument goes to
  // integer[0].
  ASSERT_NE(Read("#LEECH(HEAD, B(3), 0, PD)", "LEECH", {SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_INT1, SCR_ARG_WORD3}), nullptr);
  EXPECT_STREQ(args.word[0], "HEAD");
  EXPECT_STREQ(args.word[1], "B(3)");
  EXPECT_EQ(args.integer[0], 0);
  EXPECT_STREQ(args.word[2], "PD");
  ASSERT_NE(Read("#GO(V(1.5,2,3))", "GO", {SCR_ARG_WORD1}), nullptr);
  EXPECT_STREQ(args.word[0], "V(1.5,2,3)");
  char word[8];
  EXPECT_TRUE(SCR_SectionWord("#NAME(ROOM01_LONG_NAME)", "NAME", word, sizeof word));
  EXPECT_STREQ(word, "ROOM01_");   // cut to the buffer
  EXPECT_FALSE(SCR_SectionWord("#OTHER(X)", "NAME", word, sizeof word));
  // A missing section empties the buffer, so the name read just before does not survive as a false
  // answer.
  EXPECT_STREQ(word, "");
  // An open parenthesis at the end of the text ends the word.
  ASSERT_NE(Read("#W(ABC(1,2", "W", {SCR_ARG_WORD1}), nullptr);
  EXPECT_STREQ(args.word[0], "ABC(1,2");
  float f[3] = {9, 9, 9};
  // Fewer numbers than asked for is still a success; the places left over are set to 0, which the
  // 9s make visible.
  EXPECT_TRUE(SCR_SectionFloats("#AMBIENT(0.1,0.2)", "AMBIENT", f, 3));
  EXPECT_FLOAT_EQ(f[1], 0.2f);
  EXPECT_EQ(f[2], 0.0f);
}

TEST_F(ScrSectionTest, NumberListsReadDigitsAndStopAtTheirRoom) {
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
    // Room for four numbers and the terminator. The 77s differ from every expected value, so a
    // place that was not written shows.
    int32_t list[5] = {77, 77, 77, 77, 77};
    const int32_t n = SCR_ReadNumberList(c.text, "AREAS", list, 4, -1);
    EXPECT_EQ(n, (int32_t)c.want.size() - 1) << c.text;
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(list[i], c.want[i]) << c.text << " at " << i;
  }
}

// SCR_ReadPosition works from OBJ_Current, the current level and a puppet's bones, so these tests
// need ScriptTest, which resets the level and destroys the objects after each one.
class ScrPositionTest : public ScriptTest {};

TEST_F(ScrPositionTest, SourcesOfTheCurrentObject) {
  Object* obj = Make("");
  obj->transform.position = Vector{1, 2, 3};
  obj->transform.direction = Vector{1, 0, 0};   // turned a quarter about z
  obj->transform.up = Vector{0, 0, 1};
  OBJ_Current = obj;
  Vector p{9, 9, 9}, d{9, 9, 9}, u{9, 9, 9};
  ASSERT_TRUE(SCR_ReadPosition("O(0,0,2)", &p, &d, &u));
  ExpectVector(p, Vector{1, 2, 5}, "O: the offset is not turned with the object");
  ExpectVector(d, Vector{1, 0, 0}, "O direction");
  ExpectVector(u, Vector{0, 0, 1}, "O up");
  // V gives its numbers as they are, not relative to the object at (1, 2, 3). Null may be passed
  // for a direction or an up that is not wanted.
  ASSERT_TRUE(SCR_ReadPosition("V(4,-5,6.5)", &p, nullptr, nullptr));
  ExpectVector(p, Vector{4, -5, 6.5f}, "V");
  ASSERT_TRUE(SCR_ReadPosition("V(7)", &p, nullptr, nullptr));
  ExpectVector(p, Vector{7, 0, 0}, "V with numbers missing");

  // The eye is 10 units from the object along y, so the direction to it, (0, 10, 0), comes out
  // with length 1 as (0, 1, 0).
  ViewCamera.eye = Vector{1, 12, 3};
  ViewCamera.up = Vector{0, 0.6f, 0.8f};
  ASSERT_TRUE(SCR_ReadPosition("F", &p, &d, &u));
  ExpectVector(p, Vector{1, 2, 3}, "F position");
  ExpectVector(d, Vector{0, 1, 0}, "F faces the eye");
  ExpectVector(u, Vector{0, 0.6f, 0.8f}, "F up is the camera's");
  // ViewCamera is a global, so it goes back to its defaults to keep this eye out of later tests.
  ViewCamera = ViewCameraRec{};

  // P alone, and words that name no source, write nothing.
  p = d = u = Vector{9, 9, 9};
  for (const char* word : {"P", "Q(1,2,3)", "", "PX"}) {
    EXPECT_FALSE(SCR_ReadPosition(word, &p, &d, &u)) << word;
    ExpectVector(p, Vector{9, 9, 9}, word);
    ExpectVector(d, Vector{9, 9, 9}, word);
  }
  EXPECT_FALSE(SCR_ReadPosition("PL", &p, &d, &u)) << "no player object";
  Object* player = OBJ_NewPlayer();
  player->transform.position = Vector{-1, -2, -3};
  ASSERT_TRUE(SCR_ReadPosition("PL", &p, &d, &u));
  ExpectVector(p, Vector{-1, -2, -3}, "PL");
  ExpectVector(d, Vector{0, 1, 0}, "PL direction");

  // Without a current object only the sources that do not need one work.
  OBJ_Current = nullptr;
  EXPECT_FALSE(SCR_ReadPosition("O(1,1,1)", &p, &d, &u));
  // V takes nothing from the object for its result and yet fails without one, so a caller must set
  // OBJ_Current even for fixed coordinates.
  EXPECT_FALSE(SCR_ReadPosition("V(1,1,1)", &p, &d, &u));
  EXPECT_FALSE(SCR_ReadPosition("F", &p, &d, &u));
  EXPECT_FALSE(SCR_ReadPosition("S", &p, &d, &u));
  EXPECT_FALSE(SCR_ReadPosition("B(0,1)", &p, &d, &u));
  EXPECT_TRUE(SCR_ReadPosition("PL", &p, &d, &u));
}

TEST_F(ScrPositionTest, ItemAndTemplateSourcesReadTheLevel) {
  Vector p{}, d{}, u{};
  EXPECT_FALSE(SCR_ReadPosition("G(12)", &p, &d, &u)) << "no level";
  // The ids are what G looks up: 3 is a template that an object is made from, 12 a plain marker,
  // and 13 is left unused for the failing case.
  ASSERT_TRUE(Level(R"(
level
#NAME(POS)
end
template XD LIFT
  id 3
  position 5 5 0
  direction 1 0 0
marker SPOT
  id 12
  position 12 0 0
  direction 0 -1 0
)", "POS"));
  EXPECT_TRUE(SCR_ReadPosition("G(12)", &p, &d, &u));
  ExpectVector(p, Vector{12, 0, 0}, "G");
  ExpectVector(d, Vector{0, -1, 0}, "G direction");
  EXPECT_TRUE(SCR_ReadPosition("G(3)", &p, nullptr, nullptr));
  ExpectVector(p, Vector{5, 5, 0}, "G of a template");
  EXPECT_FALSE(SCR_ReadPosition("G(13)", &p, &d, &u)) << "an id the index does not hold";
  EXPECT_FALSE(SCR_ReadPosition("G(-1)", &p, &d, &u));
  EXPECT_FALSE(SCR_ReadPosition("S", &p, &d, &u)) << "no current object";
  Object* lift = Made("XD LIFT");
  ASSERT_NE(lift, nullptr);
  // Moving the object away from its template tells the two apart: S must still give (5, 5, 0),
  // which it can only get from the template.
  lift->transform.position = Vector{9, 9, 9};   // moved since it was placed
  OBJ_Current = lift;
  EXPECT_TRUE(SCR_ReadPosition("S", &p, &d, &u));
  ExpectVector(p, Vector{5, 5, 0}, "S: where the template placed it");
  ExpectVector(d, Vector{1, 0, 0}, "S direction");
  OBJ_Current = Make("");
  EXPECT_FALSE(SCR_ReadPosition("S", &p, &d, &u)) << "an object without a template";
}

TEST_F(ScrPositionTest, BoneSourcesUseThePuppetsBones) {
  Object* obj = MakePuppet();
  ASSERT_NE(obj->puppet, nullptr);
  obj->transform.position = Vector{10, 0, 0};
  obj->transform.direction = Vector{1, 0, 0};
  obj->transform.up = Vector{0, 0, 1};
  // MakePuppet updated the bones before the object was moved and turned. Without invalidating the
  // transform and updating again, the bones would still describe the old place.
  TRANSFORM_Invalidate(obj->transform);
  PUP_UpdateBones(obj);
  const BoneState& root = obj->puppet->bones[0];
  OBJ_Current = obj;
  Vector p{}, d{}, u{};
  ASSERT_TRUE(SCR_ReadPosition("B(0,0.5)", &p, &d, &u));
  Vector want = root.worldDirection;
  // The 0.5 in the source is a share of the bone, not a distance; scale.z times lengthFactor turns
  // it into world units along the bone's direction.
  VEC_Scale(want, 0.5f * root.scale.z * root.lengthFactor);
  VEC_Add(want, root.worldPosition);
  ExpectVector(p, want, "halfway along the root bone");
  ExpectVector(d, root.worldDirection, "B: the bone's direction");
  ExpectVector(u, root.worldUp, "B: the bone's up");
  ASSERT_TRUE(SCR_ReadPosition("BO(0,0.5)", &p, &d, &u));
  ExpectVector(p, want, "BO: the same point");
  // B and BO differ only in orientation: B takes it from the bone, BO from the object that carries
  // the puppet.
  ExpectVector(d, obj->transform.direction, "BO: the object's direction");
  ExpectVector(SCR_PointOnBone(root, 2.0f, 1.0f), Vector{root.worldPosition.x + 2 * root.worldDirection.x,
                                                          root.worldPosition.y + 2 * root.worldDirection.y,
                                                          root.worldPosition.z + 2 * root.worldDirection.z},
               "the whole of a bone of length 2");
  // A bone the puppet does not have, or an object without a puppet, gives nothing.
  EXPECT_FALSE(SCR_ReadPosition("B(2,0.5)", &p, &d, &u));
  EXPECT_FALSE(SCR_ReadPosition("B(-1,0.5)", &p, &d, &u));
  OBJ_Current = Make("");
  EXPECT_FALSE(SCR_ReadPosition("B(0,0.5)", &p, &d, &u));
}

}  // namespace
