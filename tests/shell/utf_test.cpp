// UTF-16 helpers: conversions both ways with broken input, and the bounded
// copy, append, length and comparison functions.
#include "shell/utf.h"

#include <gtest/gtest.h>

namespace {

// Checks the UTF helpers on literal input, with no fixture or state shared between tests. Valid
// pairs are converted in both directions, broken input only in the direction where it occurs, and
// the bounded functions get a tiny buffer so that the cut falls at a known place.
struct RoundCase {
  std::u16string wide;
  std::string utf8;
};

TEST(UtfTest, ConvertsBothWays) {
  const RoundCase cases[] = {
      {u"", ""},
      {u"Zembrola", "Zembrola"},
      {u"B\u00f6rge", "B\xC3\xB6rge"},
      {u"\u20ac\u4e2d", "\xE2\x82\xAC\xE4\xB8\xAD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(UTF_ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(UTF_FromUtf8(c.utf8), c.wide);
  }
}

struct BrokenCase {
  std::string utf8;
  std::u16string wide;
};

TEST(UtfTest, BrokenUtf8BecomesReplacementsWithoutOverread) {
  const BrokenCase cases[] = {
      {"\xC3", u"\uFFFD"},                       // cut at the end
      {"\xE2\x82", u"\uFFFD"},
      {"\xE2\x82x", u"\uFFFDx"},
      {"\x80z", u"\uFFFDz"},                     // lone continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong lead never valid
      {"\xE0\x80\xAF", u"\uFFFD"},               // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD"},               // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},           // above U+10FFFF
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const BrokenCase& c : cases) EXPECT_EQ(UTF_FromUtf8(c.utf8), c.wide) << c.utf8.size();
}

TEST(UtfTest, LoneSurrogatesBecomeReplacements) {
  EXPECT_EQ(UTF_ToUtf8(std::u16string(1, (char16_t)0xD800)), "\xEF\xBF\xBD");
  EXPECT_EQ(UTF_ToUtf8(std::u16string({(char16_t)0xDC00, u'a'})), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(UTF_ToUtf8(std::u16string({(char16_t)0xD83D, u'a'})), "\xEF\xBF\xBD" "a");
}

TEST(UtfTest, LenStopsAtMax) {
  const char16_t text[3] = {u'a', u'b', u'c'};   // no NUL
  EXPECT_EQ(UTF_Len(text, 3), 3u);
  EXPECT_EQ(UTF_Len(u"abc"), 3u);
  EXPECT_EQ(UTF_Len(nullptr), 0u);
}

TEST(UtfTest, CopyAndAppendAreBounded) {
  char16_t buf[5];
  EXPECT_TRUE(UTF_Copy(buf, 5, u"abcd"));
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_FALSE(UTF_Copy(buf, 5, u"abcdef"));
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_TRUE(UTF_Copy(buf, 5, u"ab"));
  EXPECT_FALSE(UTF_Append(buf, 5, u"cde"));
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_FALSE(UTF_Append(buf, 5, u"x"));
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_FALSE(UTF_CopyNarrow(buf, 5, "\xE9t\xE9s!"));
  EXPECT_EQ(std::u16string(buf), u"\u00e9t\u00e9s");
  EXPECT_FALSE(UTF_Copy(buf, 0, u"a"));
}

TEST(UtfTest, Comparisons) {
  EXPECT_EQ(UTF_Cmp(u"abc", u"abc"), 0);
  EXPECT_LT(UTF_Cmp(u"abc", u"abd"), 0);
  EXPECT_GT(UTF_Cmp(u"abc", u"ab"), 0);
  EXPECT_EQ(UTF_ICmp(u"Settings.TXT", u"settings.txt"), 0);
  EXPECT_NE(UTF_ICmp(u"\u00c9", u"\u00e9"), 0);   // only ASCII folds
  EXPECT_EQ(UTF_Cmp(nullptr, u""), 0);
}

TEST(UtfTest, Windows1252Bytes) {
  EXPECT_EQ(UTF_FromCp1252(0x41), u'A');
  EXPECT_EQ(UTF_FromCp1252(0x80), u'\u20ac');
  EXPECT_EQ(UTF_FromCp1252(0x9F), u'\u0178');
  EXPECT_EQ(UTF_FromCp1252(0x81), (char16_t)0x81);
  EXPECT_EQ(UTF_FromCp1252(0xE9), u'\u00e9');
}

}  // namespace
