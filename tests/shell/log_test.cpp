// Log.txt: entry bytes, admission limits, clock stamps, reopening and the
// clipboard copy.
#include "shell/log.h"

#include <functional>

#include "fixture.h"

using namespace fixture;

namespace {

// The entry text sits between the two banners, and since the bottom one starts with a newline, the
// text carries none of its own.
const std::string kFatalTop = "\n*************************** \\/ FATAL \\/ ***************************\n";
const std::string kFatalBottom = "\n*************************** /\\ FATAL /\\ ***************************\n";
const std::string kRule = "//---------------------------------------------";
const std::string kLimit = "\n*** Log file limit reached ***\n";

class LogTest : public ShellTest {
 protected:
  // Bytes the log gained while fn ran.
  std::string Added(const std::function<void()>& fn) {
    // Measures the size first and returns only what lies beyond it, so fn must append. If fn left
    // the log shorter than before, substr would throw out_of_range.
    size_t before = Log().size();
    fn();
    return Log().substr(before);
  }
};

TEST_F(LogTest, HeaderNamesProductVersionAndSystem) {
  LOG_Open();
  ASSERT_TRUE(LOG_IsOpen());
  std::string log = Log();
  // rfind with position 0 can match only at the very start, so this is a starts-with test: nothing
  // may come before the header section.
  EXPECT_EQ(log.rfind("\n" + kRule + "\n// Zembrola Log Created\n" + kRule + "\n\n", 0), 0u) << log;
  EXPECT_NE(log.find("00:00.00 : Zembrola v1.21.4 (Harrowfen Studio)\n"), std::string::npos);
  EXPECT_NE(log.find("00:00.00 : Operating System : 0, Version "), std::string::npos);
}

TEST_F(LogTest, OpenStartsAFreshFile) {
  // Seeds a file under the log's name, so the test fails if opening appends to an earlier run
  // instead of replacing it.
  WriteFile(dir / "Log.txt", "old run\n");
  LOG_Open();
  EXPECT_EQ(Log().find("old run"), std::string::npos);
}

struct EntryCase {
  const char* name;
  std::function<void()> write;
  // Everything the call must add, stamp and newlines included, because the comparison is for
  // equality.
  std::string bytes;
};

TEST_F(LogTest, EntryFormsAreExact) {
  const EntryCase cases[] = {
      {"write", [] { LOG_Write("hello %d", 5); }, "02:05.50 : hello 5\n"},
      {"fatal", [] { LOG_Fatal("bad %s", "thing"); }, kFatalTop + "02:05.50 : bad thing" + kFatalBottom},
      {"section", [] { LOG_Section("Part %d", 2); }, "\n" + kRule + "\n// Part 2\n" + kRule + "\n\n"},
      {"newline", [] { LOG_NewLine(); }, "\n"},
  };
  LOG_Open();
  // Set after opening, so only the entries under test carry this time: 125.5 s is 2 minutes and
  // 5.5 seconds, stamped 02:05.50. Sections and blank lines carry no stamp even so.
  FrameTimer.realClock = 125.5f;
  for (const EntryCase& c : cases) EXPECT_EQ(Added(c.write), c.bytes) << c.name;
}

TEST_F(LogTest, BannersHaveTwentySevenAsterisksEachSide) {
  // Rebuilds the literals from their counts, so a miscounted asterisk or dash in the constants
  // above fails here and not only as a puzzling mismatch elsewhere.
  EXPECT_EQ(kFatalTop, "\n" + std::string(27, '*') + " \\/ FATAL \\/ " + std::string(27, '*') + "\n");
  EXPECT_EQ(kRule, "//" + std::string(45, '-'));
}

TEST_F(LogTest, ClosedLogWritesNothing) {
  LOG_Write("not open");
  EXPECT_FALSE(LOG_IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "Log.txt"));
}

// The header is three entries; every kind of entry counts toward the 999.
TEST_F(LogTest, NineHundredNinetyNinthEntryIsLastThenNoticeThenNothing) {
  const std::function<void()> kinds[] = {
      [] { LOG_Write("entry"); }, [] { LOG_Section("entry"); }, [] { LOG_NewLine(); }, [] { LOG_Fatal("entry"); }};
  // The limit is reached once per log, so each kind of entry needs a full run of its own to be the
  // one that meets it.
  for (const auto& attempt : kinds) {
    LOG_ResetState();
    LOG_Open();
    // i is the number of the entry being written. The header took 1 to 3 and the loop writes 4 to
    // 998, which leaves exactly one place.
    for (int i = 4; i < 999; i++) {
      // Mixes the kinds so that one left out of the count would shift the limit: 9 is a blank
      // line, 7 a section, 8 a plain line, and 21 a blank line because the test for 3 comes first.
      if (i % 3 == 0) LOG_NewLine();
      else if (i % 7 == 0) LOG_Section("s%d", i);
      else LOG_Write("line %d", i);
    }
    EXPECT_EQ(Added([] { LOG_Write("number 999"); }), "00:00.00 : number 999\n");
    // The thousandth attempt is replaced by the notice, whatever its kind; from the next attempt
    // on nothing is added at all.
    EXPECT_EQ(Added(attempt), kLimit);
    EXPECT_EQ(Added(attempt), "");
    EXPECT_EQ(Added([] { LOG_Write("later"); }), "");
    EXPECT_EQ(Count(Log(), kLimit), 1u);
  }
}

TEST_F(LogTest, EntriesWhileClosedAreNotCountedButReopenSectionIs) {
  LOG_Open();                                         // 3 entries
  LOG_Close(false);
  for (int i = 0; i < 50; i++) LOG_Write("lost");   // not counted
  LOG_Reopen();                                       // "Log Continued": 4
  for (int i = 5; i <= 999; i++) LOG_Write("line %d", i);
  std::string log = Log();
  EXPECT_EQ(log.find("lost"), std::string::npos);
  EXPECT_NE(log.find("line 999\n"), std::string::npos);
  EXPECT_EQ(Added([] { LOG_Write("line 1000"); }), kLimit);
}

TEST_F(LogTest, CountSurvivesReopen) {
  LOG_Open();
  // Three header entries and these 995 lines make 998.
  for (int i = 4; i <= 998; i++) LOG_Write("x");
  LOG_Close(false);
  LOG_Reopen();   // the 999th entry is the section
  EXPECT_NE(Log().find("// Log Continued"), std::string::npos);
  EXPECT_EQ(Added([] { LOG_NewLine(); }), kLimit);
}

struct LengthCase {
  size_t length;
  bool written;
};

TEST_F(LogTest, TextOf512OrMoreIsReplacedByNoticeWithFirst32) {
  // 511 characters is the longest text accepted and 512 the first refused. An empty text is still
  // an entry, made of the stamp and a newline.
  const LengthCase cases[] = {{0, true}, {511, true}, {512, false}, {513, false}, {5000, false}};
  LOG_Open();
  for (const LengthCase& c : cases) {
    std::string text;
    // Cycling through the alphabet makes a shifted or shortened text visible; the 32 characters
    // quoted in the notice run from a to z and then a to f.
    for (size_t i = 0; i < c.length; i++) text += (char)('a' + i % 26);
    std::string expected = c.written ? "00:00.00 : " + text + "\n"
                                     : "\n*** Log file entry exceeded limit (" + text.substr(0, 32) + ") ***\n";
    EXPECT_EQ(Added([&] { LOG_Write("%s", text.c_str()); }), expected) << c.length;
  }
  // The length limit is on the formatted text, not on the whole line, for every form.
  std::string long512(512, 'q');
  // The notice stands in for the whole entry: a refused fatal entry gets no banners, and a refused
  // section gets no rules.
  EXPECT_EQ(Added([&] { LOG_Fatal("%s", long512.c_str()); }),
            "\n*** Log file entry exceeded limit (" + std::string(32, 'q') + ") ***\n");
  EXPECT_EQ(Added([&] { LOG_Section("%s", long512.c_str()); }),
            "\n*** Log file entry exceeded limit (" + std::string(32, 'q') + ") ***\n");
}

struct ClockCase {
  float seconds;
  const char* longForm;
  const char* shortForm;
};

TEST_F(LogTest, ClockTextForms) {
  // Minutes are not carried into hours: 7384.75 s is 123 x 60 + 4.75. The short form cuts the
  // fraction off, giving 123:04 and not 123:05. The fractions are halves and quarters, which a
  // float holds exactly.
  const ClockCase cases[] = {
      {0.0f, "00:00.00", "0:00"},
      {125.5f, "02:05.50", "2:05"},
      {61.25f, "01:01.25", "1:01"},
      {3600.0f, "60:00.00", "60:00"},
      {7384.75f, "123:04.75", "123:04"},
  };
  for (const ClockCase& c : cases) {
    FrameTimer.realClock = c.seconds;
    EXPECT_STREQ(LOG_ClockText(true), c.longForm) << c.seconds;
    EXPECT_STREQ(LOG_ClockText(false), c.shortForm) << c.seconds;
  }
}

TEST_F(LogTest, CloseWithSectionEndsWithClosingLog) {
  LOG_Open();
  LOG_Close(true);
  EXPECT_FALSE(LOG_IsOpen());
  std::string log = Log();
  std::string tail = "\n" + kRule + "\n// Closing Log\n" + kRule + "\n\n";
  // Guards the subtraction below, which would wrap round on a log shorter than the tail and make
  // substr throw.
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(LogTest, ReopenAppendsLogContinued) {
  LOG_Open();
  LOG_Write("before");
  LOG_Close(false);
  LOG_Reopen();
  LOG_Write("after");
  std::string log = Log();
  size_t before = log.find("before"), section = log.find("// Log Continued"), after = log.find("after");
  // npos is the largest size_t, so without this check a missing section would pass the first
  // comparison below.
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(before, section);
  EXPECT_LT(section, after);
}

TEST_F(LogTest, CopyToClipboardHandsOverTheWholeLogAndLeavesItClosed) {
  LOG_Open();
  LOG_Write("something happened");
  EXPECT_TRUE(LOG_CopyToClipboard());
  EXPECT_FALSE(LOG_IsOpen());
  ASSERT_EQ(clipboard.size(), 1u);
  // Compared with the file after the copy, so the clipboard must hold everything up to the moment
  // the log was closed.
  EXPECT_EQ(clipboard[0], Log());
  LOG_Write("after the copy");
  EXPECT_EQ(Log().find("after the copy"), std::string::npos);
}

struct ClipFailCase {
  int clipboardResult;
  bool deleteLog;
  const char* line;
};

TEST_F(LogTest, CopyFailuresReopenAndSayWhy) {
  const ClipFailCase cases[] = {
      {OS_CLIP_OK, true, "Couldn't open log file"},
      {OS_CLIP_CANT_OPEN, false, "Couldn't open clipboard"},
      {OS_CLIP_CANT_COPY, false, "Couldn't copy log to clipboard"},
  };
  for (const ClipFailCase& c : cases) {
    // Each case starts from a clean log state and an empty clipboard, so nothing left by the case
    // before can satisfy the checks.
    LOG_ResetState();
    clipboard.clear();
    clipboardResult = c.clipboardResult;
    LOG_Open();
    if (c.deleteLog) std::filesystem::remove(dir / "Log.txt");
    EXPECT_FALSE(LOG_CopyToClipboard()) << c.line;
    EXPECT_TRUE(LOG_IsOpen()) << c.line;
    std::string log = Log();
    EXPECT_NE(log.find("// Log Continued"), std::string::npos) << c.line;
    // The leading " : " is the end of the clock stamp, so the reason must be the full text of a
    // stamped entry. It can be logged only because the log was reopened first.
    EXPECT_NE(log.find(std::string(" : ") + c.line + "\n"), std::string::npos) << c.line;
    EXPECT_TRUE(clipboard.empty());
  }
}

}  // namespace
