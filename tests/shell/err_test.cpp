// Error reports: the fatal path with recorded boxes, clipboard and pages, the
// report address, the invalid-installation report, the support key and the
// browser call.
#include "shell/err.h"

#include "fixture.h"
#include "shell/key.h"

using namespace fixture;

namespace {

// The second box in full. It is compared as a whole, so the runs of blanks count too.
const char* kBox2 =
    "We are sorry that Zembrola was unable to run correctly.\n\nPlease help us to resolve this problem via our "
    "online report page.   \nClick 'OK' to continue to our support page or 'Cancel' to close the game.    "
    "\n\nThank you,\nsupport@harrowfen.example";

// The fixture records what a user would see: message boxes in boxes, copied text in clipboard and
// pages in opened. The entries of answers are the replies to the boxes in turn; where a test gives
// none, the second box counts as cancelled. The log is opened first because a fatal report copies
// it.
class ErrTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
  }
};

// Percent-decoding of one query value, to check what a server would read.
std::string Decode(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); i++) {
    // A percent sign with two characters behind it becomes one byte, so "%28" gives "(", and the
    // index skips the two digits. A percent sign too close to the end is copied as it is.
    if (value[i] == '%' && i + 2 < value.size()) {
      out += (char)std::stoi(value.substr(i + 1, 2), nullptr, 16);
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string QueryValue(const std::string& url, const std::string& key) {
  size_t at = url.find(key + "=");
  // The marker cannot be confused with a real value, since '<' does not appear unescaped in a
  // report address.
  if (at == std::string::npos) return "<none>";
  at += key.size() + 1;
  // The value runs to the next '&', or to the end for the last key.
  size_t end = url.find('&', at);
  return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(ErrTest, ReportLogsWithCaptionAndGivesFalse) {
  // One second on the clock gives the "00:01.00" at the start of the log line.
  FrameTimer.realClock = 1.0f;
  // The false result lets a caller report and fail in one statement. The code SND01 is not part of
  // the logged line; it is only remembered.
  EXPECT_FALSE(ERR_Report("SND01", "Sound %s failed", "start"));
  EXPECT_NE(Log().find("00:01.00 : Zembrola Report : Sound start failed\n"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(AppState.quit, 0);
}

TEST_F(ErrTest, FirstReportedCodeWins) {
  ERR_Report("DSU01", "first");
  ERR_Report("SND01", "second");
  // The code of the first report is kept for a later fatal report to carry.
  EXPECT_STREQ(ERR_RememberedCode(), "DSU01");
}

TEST_F(ErrTest, RememberedCodeIsBounded) {
  std::string huge(1000, 'C');
  ERR_Report(huge.c_str(), "x");
  // A longer code is cut to 191 characters, which with the terminator makes 192.
  EXPECT_EQ(strlen(ERR_RememberedCode()), 191u);
}

TEST_F(ErrTest, FatalShowsTwoBoxesCopiesLogAndQuits) {
  EXPECT_FALSE(ERR_Fatal("Texture %d missing", 7));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Zembrola Report");
  EXPECT_EQ(boxes[0].text, "Zembrola has encountered the following problem :    \n\"Texture 7 missing\"    ");
  // The first box only informs; the second offers the choice between the support page and closing.
  EXPECT_EQ(boxes[0].flags, OS_BOX_OK | OS_BOX_WARNING);
  EXPECT_EQ(boxes[1].caption, "Zembrola Report");
  EXPECT_EQ(boxes[1].text, kBox2);
  EXPECT_EQ(boxes[1].flags, OS_BOX_OKCANCEL | OS_BOX_INFO);
  ASSERT_EQ(clipboard.size(), 1u);
  // The copied log already holds the fatal message, so the line has to be written before the copy
  // is made. Afterwards the log is closed.
  EXPECT_NE(clipboard[0].find("Zembrola Report : Texture 7 missing\n"), std::string::npos);
  EXPECT_FALSE(LOG_IsOpen());
  EXPECT_EQ(AppState.quit, 1);
  // Activity and drawing are both switched off, and quit tells the program to end.
  EXPECT_EQ(AppState.active, 0);
  EXPECT_EQ(AppState.renderEnabled, 0);
  EXPECT_TRUE(opened.empty());   // Cancel: no page
}

// The modules above the shell are stopped through the entries they register:
// the sound sees the cleared flags, full screen is left before the first box.
std::vector<std::string> Stops;

TEST_F(ErrTest, FatalAndBrowserCallStopSoundAndFullScreenThroughTheirEntries) {
  // Each entry looks at the state at the moment it is called and adds a question mark if the order
  // was wrong: flags not yet cleared for the sound, a box already shown for full screen.
  ERR_SetSoundEntry([] { Stops.push_back(AppState.active || AppState.renderEnabled ? "sound?" : "sound"); });
  ERR_SetWindowedEntry([] { Stops.push_back(boxes.empty() ? "windowed" : "windowed?"); });
  Stops.clear();
  ERR_Fatal("stop");
  EXPECT_EQ(Stops, (std::vector<std::string>{"sound", "windowed"}));
  Stops.clear();
  // The windowed entry checks that no box has been shown, so the ones from the fatal report must
  // go before the browser call is tried.
  boxes.clear();
  SYS_OpenURL("%s", "https://example.org/");
  EXPECT_EQ(Stops, (std::vector<std::string>{"sound", "windowed"}));
  // The entries are shared by the whole program. Taking them out keeps later tests from calling
  // them and sets up the last part, where a fatal report has to work with none registered.
  ERR_SetSoundEntry(nullptr);
  ERR_SetWindowedEntry(nullptr);
  ERR_ResetState();
  Stops.clear();
  ERR_Fatal("none registered");
  EXPECT_TRUE(Stops.empty());
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(ErrTest, SecondFatalShowsNothing) {
  ERR_Fatal("one");
  boxes.clear();
  clipboard.clear();
  // Set back by hand to show that the second call does nothing at all, not even set quit again.
  AppState.quit = 0;
  EXPECT_FALSE(ERR_Fatal("two"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(AppState.quit, 0);
}

TEST_F(ErrTest, FatalCarriesTheRememberedCode) {
  ERR_Report("DSU01", "buffer lost");
  ERR_Fatal("X");
  ASSERT_FALSE(boxes.empty());
  // The remembered code is appended to the message in the box, and in the log as well.
  EXPECT_NE(boxes[0].text.find("\"X (C:DSU01)\""), std::string::npos);
  EXPECT_NE(clipboard.at(0).find("Zembrola Report : X (C:DSU01)\n"), std::string::npos);
}

TEST_F(ErrTest, OkOpensTheEncodedReportPage) {
  ERR_Report("DSU01", "lost");
  // 65 seconds appear in the address as (1:05), encoded as %281%3A05%29.
  FrameTimer.realClock = 65.0f;
  // One reply for each of the two boxes; the OK to the second one opens the page.
  answers = {OS_ID_OK, OS_ID_OK};
  ERR_Fatal("X");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0],
            "https://www.harrowfen.example/Support/Report.htm?Game=Zembrola&Version=1.21.4"
            "&Error=X-%28C%3ADSU01%29-%281%3A05%29&Card=No-Card-Found");
  EXPECT_EQ(AppState.quit, 1);
}

// An error text and a card name with characters that have a meaning in an address. They end up as
// the values of Error and Card.
struct EncodeCase {
  const char* error;
  const char* card;
};

TEST_F(ErrTest, QueryValuesCannotBreakTheAddress) {
  const EncodeCase cases[] = {
      {"a&b=c?d", "Card & Co"},
      {"100% + 5 \"quoted\" #3", "GL/Mesa #2"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "Radeon\xE2\x84\xA2"},
      {"line\nbreak\ttab", "x'y<z>"},
  };
  for (const EncodeCase& c : cases) {
    // Only the first fatal report after a reset shows boxes, so each row needs a fresh state.
    ERR_ResetState();
    opened.clear();
    answers = {OS_ID_OK, OS_ID_OK};
    snprintf(SYS_CardName, sizeof SYS_CardName, "%s", c.card);
    // The fatal report of the row before closed the log; this row starts with a new one.
    LOG_ResetState();
    LOG_Open();
    ERR_Fatal("%s", c.error);
    ASSERT_EQ(opened.size(), 1u) << c.error;
    const std::string& url = opened[0];
    // Four parameters need exactly one '?' and three '&'. One more would mean that a character of
    // the text had got through unescaped and split a value.
    EXPECT_EQ(Count(url, "&"), 3u) << url;
    EXPECT_EQ(Count(url, "?"), 1u) << url;
    EXPECT_EQ(url.find_first_of(" #\"<>\n\t"), std::string::npos) << url;
    // Letters beyond ASCII travel as escaped UTF-8 bytes, so an accented e becomes %C3%A9.
    for (unsigned char ch : url) EXPECT_LT(ch, 0x80) << url;
    // Blanks and '#' read as '-', as the browser call has always made them.
    std::string expectError = std::string(c.error) + " (0:00)", expectCard = c.card;
    for (char& ch : expectError) if (ch == ' ' || ch == '#') ch = '-';
    for (char& ch : expectCard) if (ch == ' ' || ch == '#') ch = '-';
    // Decoding must give the text back, apart from the blanks and '#' replaced above.
    EXPECT_EQ(Decode(QueryValue(url, "Error")), expectError) << url;
    EXPECT_EQ(Decode(QueryValue(url, "Card")), expectCard) << url;
  }
  // The card name is global, and other tests expect this one in the address.
  snprintf(SYS_CardName, sizeof SYS_CardName, "No Card Found");
}

TEST_F(ErrTest, LongErrorTextGivesWayInTheAddress) {
  answers = {OS_ID_OK, OS_ID_OK};
  // Each '&' grows to the three characters "%26", so the text alone would take 4500.
  std::string text(1500, '&');
  ERR_Fatal("%s", text.c_str());
  ASSERT_EQ(opened.size(), 1u);
  const std::string& url = opened[0];
  EXPECT_LE(url.size(), 511u);
  // The error text is shortened, while the time and the card that follow it stay complete.
  EXPECT_NE(url.find("-%280%3A00%29&Card=No-Card-Found"), std::string::npos) << url;
  // Every escape is whole.
  for (size_t i = 0; i < url.size(); i++) {
    // The cut must not fall inside an escape: two hex digits have to follow each percent sign.
    if (url[i] == '%') {
      ASSERT_LT(i + 2, url.size());
      EXPECT_TRUE(isxdigit((unsigned char)url[i + 1]) && isxdigit((unsigned char)url[i + 2])) << url;
    }
  }
}

// The data folder cannot hold a log: the report of that must come up once and return.
TEST_F(ErrTest, NoLogFolderGivesOneReportWithoutRecursion) {
  // SetUp has opened a log in a good folder; it has to be dropped before the failing open can be
  // tried.
  LOG_ResetState();
  SetDataPath((dir / "missing" / "folder").string());
  LOG_Open();
  EXPECT_FALSE(LOG_IsOpen());
  // Two boxes make one fatal report. That report would itself write to the log, so a failure there
  // must not start another one.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("Can't open the log file : LG0"), std::string::npos);
  // There was no log to copy.
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(AppState.quit, 1);
  // Later reports stay harmless with no log.
  ERR_Report("X1", "nothing to write to");
  LOG_Write("still nothing");
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ErrTest, NoLogFolderWithOkStillOpensThePage) {
  LOG_ResetState();
  SetDataPath((dir / "missing").string());
  answers = {OS_ID_OK, OS_ID_OK};
  LOG_Open();
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_EQ(opened.size(), 1u);
  // The apostrophe is sent as %27 and the colon as %3A. The page opens although no log exists.
  EXPECT_NE(opened[0].find("Error=Can%27t-open-the-log-file-%3A-LG0-%280%3A00%29&"), std::string::npos) << opened[0];
}

TEST_F(ErrTest, InvalidInstallShowsOneErrorBoxAndQuits) {
  ERR_InvalidInstall("Illegal Tag : BO01");
  ASSERT_EQ(boxes.size(), 1u);
  // The given text becomes the caption of the box, while the body is fixed.
  EXPECT_EQ(boxes[0].caption, "Illegal Tag : BO01");
  EXPECT_EQ(boxes[0].text,
            "Zembrola has detected invalid resources in the installation path.\nPlease download the lastest "
            "version from https://www.harrowfen.example/support and reinstall.");
  EXPECT_EQ(boxes[0].flags, OS_BOX_OK | OS_BOX_ERROR);
  EXPECT_EQ(AppState.quit, 1);
  // Drawing, the window and the clipboard are left alone.
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.renderEnabled, 1);
  EXPECT_TRUE(clipboard.empty());
  // Unlike after a fatal report, the log stays open.
  EXPECT_TRUE(LOG_IsOpen());
  EXPECT_NE(Log().find(" : Get Latest Version : Illegal Tag : BO01\n*"), std::string::npos);
}

TEST_F(ErrTest, InvalidInstallAfterQuitDoesNothing) {
  // Once the program is ending, the report is dropped without a box or a log line.
  AppState.quit = 1;
  ERR_InvalidInstall("Illegal Tag : GM01");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Log().find("Get Latest Version"), std::string::npos);
}

// The modifiers held, the key pressed in this frame, and whether the two together end the program.
struct KeyCase {
  int32_t modifiers;
  int32_t key;
  bool ends;
};

TEST_F(ErrTest, SupportKeyNeedsExactlyShiftCtrlF5) {
  // The modifiers are compared as a whole, so Enter held in addition makes the row fail. 0x73 is
  // F4, the key next to F5.
  const KeyCase cases[] = {
      {KEYMOD_SHIFT | KEYMOD_CTRL, (int32_t)VK_F5, true},
      {KEYMOD_SHIFT | KEYMOD_CTRL | KEYMOD_ENTER, (int32_t)VK_F5, false},
      {KEYMOD_SHIFT, (int32_t)VK_F5, false},
      {KEYMOD_CTRL, (int32_t)VK_F5, false},
      {KEYMOD_SHIFT | KEYMOD_CTRL, 0x73, false},
      {KEYMOD_SHIFT | KEYMOD_CTRL, 0, false},
  };
  for (const KeyCase& c : cases) {
    // A row that ends the program also closes the log, so each row opens its own.
    LOG_ResetState();
    LOG_Open();
    clipboard.clear();
    AppState.quit = 0;
    KeyState.modifiers = c.modifiers;
    KeyState.keyPressedThisFrame = c.key;
    ERR_CheckSupportKey();
    EXPECT_EQ(AppState.quit, c.ends ? 1 : 0) << c.modifiers << " " << c.key;
    EXPECT_EQ(LOG_IsOpen(), !c.ends);
    EXPECT_EQ(clipboard.size(), c.ends ? 1u : 0u);
    if (c.ends) {
      const std::string& copied = clipboard[0];
      std::string tail = "// Closing Log\n//---------------------------------------------\n\n";
      // The closing lines stand at the very end of the copy, so they are written before the log is
      // copied.
      EXPECT_EQ(copied.substr(copied.size() - tail.size()), tail);
    }
  }
  KeyState.modifiers = 0;
  KeyState.keyPressedThisFrame = 0;
}

TEST_F(ErrTest, SupportInfoLines) {
  SYS_LogSupportInfo();
  std::string log = Log();
  EXPECT_NE(log.find(" : Support Site : https://www.harrowfen.example/support\n"), std::string::npos);
  EXPECT_NE(log.find(" : Support Email : support@harrowfen.example\n"), std::string::npos);
}

struct UrlCase {
  // The address as given, the form in which it is logged, and whether a page opens. The log line
  // appears even for an address that is refused.
  const char* given;
  const char* logged;
  bool opens;
};

TEST_F(ErrTest, OpenUrlHyphenatesAndOpensOnlyWebAddresses) {
  const UrlCase cases[] = {
      {"a b#c", "a-b-c", false},
      {"http://host/a b#c", "http://host/a-b-c", true},
      {"HTTPS://host/page", "HTTPS://host/page", true},
      {"file:///etc/passwd", "file:///etc/passwd", false},
      {"ftp://host/x", "ftp://host/x", false},
      {"javascript:alert(1)", "javascript:alert(1)", false},
      {"/usr/bin/xterm", "/usr/bin/xterm", false},
      {"http://", "http://", false},
  };
  for (const UrlCase& c : cases) {
    opened.clear();
    // Cleared beforehand to show that the call sets both flags to 1 again, also for a refused
    // address.
    AppState.active = 0;
    AppState.renderEnabled = 0;
    // The first argument is a format, so the address goes in through "%s"; otherwise its percent
    // signs would be read as conversions.
    int result = SYS_OpenURL("%s", c.given);
    // A result above 32 means success, the convention of ShellExecute on Windows.
    EXPECT_EQ(result > 32, c.opens) << c.given;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.given;
    if (c.opens) {
      EXPECT_EQ(opened[0], c.logged);
    }
    EXPECT_NE(Log().find(std::string("Opening URL = \"") + c.logged + "\"\n"), std::string::npos) << c.given;
    EXPECT_EQ(AppState.active, 1);
    EXPECT_EQ(AppState.renderEnabled, 1);
  }
}

TEST_F(ErrTest, OpenUrlCutsAtFiveHundredElevenWithoutHalfEscapes) {
  // The start and the 500 letters make 509 characters. The limit of 511 leaves room for two more,
  // which would be "%4", half of an escape, so the address ends at 509.
  std::string url = "http://h/" + std::string(500, 'a') + "%41%42%43";
  SYS_OpenURL("%s", url.c_str());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://h/" + std::string(500, 'a'));
}

struct HexCase {
  uint8_t byte;
  const char* text;
};

TEST_F(ErrTest, ByteToHex) {
  const HexCase cases[] = {{0xA7, "A7"}, {0x05, "05"}, {0x00, "00"}, {0xFF, "FF"}, {0x3C, "3C"}};
  for (const HexCase& c : cases) {
    // Filled with 'x' so that a write beyond the two digits shows.
    char out[4] = {'x', 'x', 'x', 'x'};
    SYS_ByteToHex(c.byte, out, false);
    EXPECT_EQ(std::string(out, 2), c.text);
    EXPECT_EQ(out[2], 'x');   // not terminated when not asked
    SYS_ByteToHex(c.byte, out, true);
    EXPECT_STREQ(out, c.text);
  }
}

TEST_F(ErrTest, DxTextNamesRegisteredCodes) {
  EXPECT_STREQ(ERR_DXText(0), "S_OK");
  EXPECT_STREQ(ERR_DXText((int32_t)0x80004005), "E_FAIL");
  // A code without a known name comes back as its hex number. Once registered, as below, the same
  // code gives its name.
  EXPECT_STREQ(ERR_DXText((int32_t)0x88760868), "0x88760868");
  OS_RegisterResultName((int32_t)0x88760868, "D3DERR_DEVICELOST");
  EXPECT_STREQ(ERR_DXText((int32_t)0x88760868), "D3DERR_DEVICELOST");
}

}  // namespace
