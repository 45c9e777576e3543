// Language sources turned into the game's language file, and the lines the
// writer refuses.
#include "tools/lib/lang_write.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The input mixes CRLF, bare LF and a last line with no newline; the result starts with the three
// mark bytes, uses LF throughout and ends in one. Indents, tabs, comments and inner quotes stay as
// they were. Building from that result must give the same bytes, so a mark already there is not
// doubled.
TEST(LangWrite, AddsTheByteOrderMarkOnceAndKeepsTheLines) {
  std::string out, error;
  ASSERT_TRUE(LANGW_Build("// texts\r\nT_A\t\"one\"\r\n\n  T_B \"two \"quoted\"\"", &out, &error)) << error;
  EXPECT_EQ(out, "\xEF\xBB\xBF// texts\nT_A\t\"one\"\n\n  T_B \"two \"quoted\"\"\n");
  std::string again;
  ASSERT_TRUE(LANGW_Build(out, &again, &error)) << error;
  EXPECT_EQ(again, out);
}

TEST(LangWrite, RefusesBrokenLines) {
  // The limit of 15 leaves out the T_ prefix: 0123456789ABCDEF is 16 characters, one too many, and
  // T_ alone has none.
  struct {
    const char* source;
    const char* error;
  } const cases[] = {
    {"T_A \"a\"\nT_A \"b\"", "line 2: T_A stands twice"},
    {"T_0123456789ABCDEF \"x\"", "line 1: an id has 1 to 15 characters"},
    {"T_ \"x\"", "line 1: an id has 1 to 15 characters"},
    {"T_A", "line 1: the id has no text"},
    {"T_A \"open", "line 1: the text of T_A needs its two quotes"},
    {"T_A x \"text\"", "line 1: the text of T_A needs its two quotes"},
    {"hello", "line 1: neither an entry nor a comment"},
    {"T_A \"caf\xE9\"", "line 1: not UTF-8"},
    {"// ok\nT_A \"\xE2\x82\"", "line 2: not UTF-8"},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(LANGW_Build(c.source, &out, &error)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " gave: " << error;
  }
}

// The text holds sequences of two, three and four bytes, besides plain ASCII.
TEST(LangWrite, AcceptsEveryUtf8Length) {
  std::string out, error;
  EXPECT_TRUE(LANGW_Build("T_A \"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", &out, &error)) << error;
}

}  // namespace
