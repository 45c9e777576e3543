// Config.txt and Settings.txt: presence against value, precedence, the
// screen check, the written form, and files that hold rubbish.
#include "shell/cfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "fixture.h"
#include "shell/mem.h"

namespace fs = std::filesystem;

namespace {

// The screen size that FakeScreen reports. Tests change it to simulate a small or narrow display,
// and SetUp puts 1920x1080 back so that no test inherits another's screen.
int32_t g_screenW = 1920, g_screenH = 1080;
bool FakeScreen(int32_t* w, int32_t* h) {
  *w = g_screenW;
  *h = g_screenH;
  return true;
}
// Plays a system that cannot tell its screen size: it returns false and leaves both outputs
// unwritten.
bool NoScreen(int32_t*, int32_t*) { return false; }

// Config.txt is read from the install folder and Settings.txt from the data folder, so the two get
// separate directories here. Both readers put their results into the global Config, which is why
// the record is reset before and after each test; ConfigRec{} itself carries the defaults such as
// 800x600.
class Settings : public fixture::ShellTest {
 protected:
  fs::path install;
  void SetUp() override {
    fixture::ShellTest::SetUp();
    install = dir / "install";
    fs::create_directory(install);
    // The path is a UTF-16 buffer of fixed capacity, so the UTF-8 name is converted and copied
    // with that limit. CFG_ReadConfig then finds the Config.txt of the test.
    UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, UTF_FromUtf8(install.string()).c_str());
    Config = ConfigRec{};
    g_screenW = 1920;
    g_screenH = 1080;
    CFG_SetScreenSizeQuery(FakeScreen);
    // Must be open before the files are read, since several tests look for the lines the readers
    // log.
    LOG_Open();
  }
  void TearDown() override {
    CFG_SetScreenSizeQuery(nullptr);
    // #LOGMEM sets this variable besides Config.logMemory, so resetting the record alone would
    // leave it on for the next test.
    MEM_LogMem = 0;
    Config = ConfigRec{};
    fixture::ShellTest::TearDown();
  }
  void WriteConfig(const std::string& text) { fixture::WriteFile(install / "Config.txt", text); }
  void WriteSettings(const std::string& text) { fixture::WriteFile(dir / "Settings.txt", text); }
  // Both files as the start-up reads them.
  void ReadBoth() {
    // The order carries the precedence: what is read second wins. With #WINDOWED in the first file
    // and #WINDOWED(0) in the second the result is 0; the other way round it would be 1.
    CFG_ReadConfig();
    CFG_ReadSettings();
  }
};

}  // namespace

TEST_F(Settings, WithoutFilesTheDefaultsHold) {
  CFG_ReadConfig();
  // False tells the caller that there was no Settings.txt; the values in Config stay as they were.
  EXPECT_FALSE(CFG_ReadSettings());
  EXPECT_EQ(Config.width, 800);
  EXPECT_EQ(Config.height, 600);
  EXPECT_EQ(Config.windowed, 0);
  EXPECT_EQ(Config.testForHoles, 0);
  EXPECT_EQ(Config.mute, 0);
  EXPECT_EQ(Config.noSound, 0);
  EXPECT_EQ(Config.xOffset, 0);
  EXPECT_EQ(Config.yOffset, 0);
  EXPECT_EQ(Config.logMemory, 0);
}

// In Config.txt a switch counts by being there, so "#WINDOWED 0" gives 1. In Settings.txt its
// number counts, so "#WINDOWED(0)" gives 0. Each row writes up to two files, reads both and
// compares the outcome.
TEST_F(Settings, PrecedenceAndTheTwoKindsOfSwitch) {
  struct Case {
    const char* name;
    const char* config;     // none: no Config.txt
    const char* settings;   // none: no Settings.txt
    // What the fake query reports. It matters for 1024x768 from Config.txt: on 1000x900 the width
    // alone is too small, and the size falls back to 800x600. 1280x1024 passes even on an 800x600
    // screen.
    int32_t screenW, screenH;
    // Expected once both files are read. Keys that the second file lacks keep the first file's
    // value: 640x480 followed by #HEIGHT(512) gives 640x512.
    int32_t width, height;
    int windowed;
  } cases[] = {
      {"config switch counts by presence", "#WINDOWED 0", nullptr, 1920, 1080, 800, 600, 1},
      {"config switch in parentheses", "#WINDOWED(0)", nullptr, 1920, 1080, 800, 600, 1},
      {"settings switch counts by value", nullptr, "#WINDOWED(0)\n", 1920, 1080, 800, 600, 0},
      {"settings value 1", nullptr, "#WINDOWED(1)\n", 1920, 1080, 800, 600, 1},
      {"settings overrides config", "#WINDOWED", "#WINDOWED(0)\n", 1920, 1080, 800, 600, 0},
      {"lower-case keys", "#width(1024) #height 768 #windowed", nullptr, 1920, 1080, 1024, 768, 1},
      {"1024x768 on a small screen", "#WIDTH(1024)#HEIGHT(768)", nullptr, 800, 600, 800, 600, 0},
      {"1024x768 on a narrow screen", "#WIDTH(1024)#HEIGHT(768)", nullptr, 1000, 900, 800, 600, 0},
      {"other sizes are not checked", "#WIDTH(1280)#HEIGHT(1024)", nullptr, 800, 600, 1280, 1024, 0},
      {"settings are not checked", nullptr, "#WIDTH(1024)\n#HEIGHT(768)\n", 800, 600, 1024, 768, 0},
      {"config stays without settings", "#WIDTH(640)#HEIGHT(480)", nullptr, 1920, 1080, 640, 480, 0},
      {"settings change only their keys", "#WIDTH(640)#HEIGHT(480)#WINDOWED", "#HEIGHT(512)", 1920, 1080, 640, 512,
       1},
      {"commas separate", "#WIDTH,1024,#HEIGHT,700", nullptr, 1920, 1080, 1024, 700, 0},
      {"windows line ends", "#WIDTH(1152)\r\n#HEIGHT(864)\r\n", "#WINDOWED(1)\r\n", 1920, 1080, 1152, 864, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one folder and one record. Without the reset and the two removals, a file or
    // value from the row before would show up in a row whose pointer is null.
    Config = ConfigRec{};
    std::error_code ec;
    fs::remove(install / "Config.txt", ec);
    fs::remove(dir / "Settings.txt", ec);
    if (c.config) WriteConfig(c.config);
    if (c.settings) WriteSettings(c.settings);
    g_screenW = c.screenW;
    g_screenH = c.screenH;
    CFG_ReadConfig();
    // In these rows the result follows the presence of the file, not what is in it.
    EXPECT_EQ(CFG_ReadSettings(), c.settings != nullptr);
    EXPECT_EQ(Config.width, c.width);
    EXPECT_EQ(Config.height, c.height);
    EXPECT_EQ(Config.windowed, c.windowed);
  }
}

TEST_F(Settings, ConfigOnlySwitchesAndOffsets) {
  // #MUTE(0) still turns muting on, because only its presence counts. The offsets take a signed
  // number, either in parentheses or after a blank.
  WriteConfig("#TESTFORHOLES #MUTE(0) #NOSOUND #LOGMEM #XOFFSET(-15) #YOFFSET 40");
  // Settings.txt cannot set them.
  WriteSettings("#MUTE(1)\n#XOFFSET(99)\n");
  ReadBoth();
  EXPECT_EQ(Config.testForHoles, 1);
  EXPECT_EQ(Config.mute, 1);
  EXPECT_EQ(Config.noSound, 1);
  EXPECT_EQ(Config.logMemory, 1);
  EXPECT_EQ(MEM_LogMem, 1);
  EXPECT_EQ(Config.xOffset, -15);
  EXPECT_EQ(Config.yOffset, 40);
  // The offsets are held twice, in Config and in AppState, and both copies must agree after
  // reading.
  EXPECT_EQ(AppState.xOffset, -15);
  EXPECT_EQ(AppState.yOffset, 40);
  EXPECT_EQ(Config.windowed, 0);
}

TEST_F(Settings, WithoutAScreenSizeTheSizeStays) {
  // With nothing to compare against, 1024x768 is kept. A failed query must not be taken for a
  // screen of size zero, which would force 800x600.
  CFG_SetScreenSizeQuery(NoScreen);
  WriteConfig("#WIDTH(1024)#HEIGHT(768)");
  CFG_ReadConfig();
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(Config.height, 768);
}

TEST_F(Settings, UnusableValuesAreLoggedAndKeepWhatWasThere) {
  // The text starts with a UTF-8 byte order mark, and the #WIDTH right behind it must still be
  // recognised. 99999999999 does not fit 32 bits and is refused like letters; "12x" is refused
  // whole, not read as 12. The good #YOFFSET after them still counts.
  WriteConfig("\xEF\xBB\xBF#WIDTH(abc) #HEIGHT(99999999999) #XOFFSET(12x) #YOFFSET(7)");
  // 100 and 150 are proper numbers but below the smallest width and height, so they are logged
  // with a different reason than "yes".
  WriteSettings("#WIDTH(100)\n#HEIGHT(150)\n#WINDOWED(yes)\n");
  ReadBoth();
  EXPECT_EQ(Config.width, 800);
  EXPECT_EQ(Config.height, 600);
  EXPECT_EQ(Config.xOffset, 0);
  EXPECT_EQ(Config.yOffset, 7);
  EXPECT_EQ(Config.windowed, 0);
  // Each refused value leaves a line with the file, the key and the text as it was written.
  std::string log = Log();
  EXPECT_NE(log.find("Config.txt : #WIDTH \"abc\" ignored (not a number)"), std::string::npos) << log;
  EXPECT_NE(log.find("Config.txt : #HEIGHT \"99999999999\" ignored (not a number)"), std::string::npos) << log;
  EXPECT_NE(log.find("Config.txt : #XOFFSET \"12x\" ignored (not a number)"), std::string::npos) << log;
  EXPECT_NE(log.find("Settings.txt : #WIDTH \"100\" ignored (too small)"), std::string::npos) << log;
  EXPECT_NE(log.find("Settings.txt : #HEIGHT \"150\" ignored (too small)"), std::string::npos) << log;
  EXPECT_NE(log.find("Settings.txt : #WINDOWED \"yes\" ignored (not a number)"), std::string::npos) << log;
}

TEST_F(Settings, SizesBelowTheMinimumOrBeyondAnyScreenKeepTheDefaults) {
  struct Case {
    const char* text;
    // Width and height are judged one by one: 319x200 keeps the default width but takes the
    // height, giving 800x200. The limits themselves, 320 and 200, are accepted. A key without a
    // value changes nothing.
    int32_t width, height;
  } cases[] = {
      {"#WIDTH(319)#HEIGHT(200)", 800, 200}, {"#WIDTH(320)#HEIGHT(199)", 320, 600},
      {"#WIDTH(0)#HEIGHT(-600)", 800, 600},  {"#WIDTH(320)#HEIGHT(200)", 320, 200},
      {"#WIDTH(100000)#HEIGHT(768)", 800, 768}, {"#WIDTH(-2147483648)", 800, 600},
      {"#WIDTH #HEIGHT", 800, 600},          {"#WIDTH", 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Config = ConfigRec{};
    WriteSettings(c.text);
    CFG_ReadSettings();
    EXPECT_EQ(Config.width, c.width);
    EXPECT_EQ(Config.height, c.height);
  }
}

TEST_F(Settings, RubbishNeverCrashes) {
  // A fixed seed makes the same 200 inputs on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; round++) {
    std::string bytes;
    size_t size = random() % 400;
    for (size_t i = 0; i < size; i++) {
      // Three picks in ten insert a piece the reader reacts to: a key, a key with an open
      // parenthesis, or a number far beyond 32 bits. Random bytes alone would seldom form a key.
      uint32_t pick = random() % 10;
      if (pick == 0) bytes += "#WIDTH";
      else if (pick == 1) bytes += "#windowed(";
      else if (pick == 2) bytes += "99999999999999999999";
      else bytes += (char)(random() % 256);
    }
    WriteConfig(bytes);
    WriteSettings(bytes);
    Config = ConfigRec{};
    ReadBoth();
    // Whatever the bytes were, a size is either the default or a value that passed the minimum.
    EXPECT_GE(Config.width, CFG_MIN_WIDTH);
    EXPECT_GE(Config.height, CFG_MIN_HEIGHT);
  }
  // A file of nothing but a long word, and an empty file.
  WriteConfig("#WIDTH(" + std::string(5000, '9') + ")");
  WriteSettings("");
  Config = ConfigRec{};
  ReadBoth();
  // 5000 nines are no 32-bit number, so the default stays. A shortened piece of the digits must
  // not be accepted in their place.
  EXPECT_EQ(Config.width, 800);
}

TEST_F(Settings, WrittenSettingsAreTheThreeLinesAndReadBack) {
  Config.windowed = 1;
  Config.width = 1024;
  Config.height = 768;
  CFG_WriteSettings();
  // The comparison is byte for byte: the order of the keys, the parentheses and the plain line
  // feeds all count.
  EXPECT_EQ(fixture::ReadFile(dir / "Settings.txt"), "#WINDOWED(1)\n#WIDTH(1024)\n#HEIGHT(768)\n");
  // Back to the defaults, so that the values checked below can only come from the file.
  Config = ConfigRec{};
  g_screenW = 640;   // Settings.txt is never checked against the screen
  g_screenH = 480;
  EXPECT_TRUE(CFG_ReadSettings());
  EXPECT_EQ(Config.windowed, 1);
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(Config.height, 768);
  EXPECT_TRUE(fixture::boxes.empty());
}

TEST_F(Settings, SettingsThatCannotBeSavedAreFatalAndTheOldFileStays) {
  // The data folder is gone: nothing can be created there.
  fs::path gone = dir / "gone";
  UTF_Copy(SYS_DataPath, SYS_PATH_MAX, UTF_FromUtf8(gone.string()).c_str());
  CFG_WriteSettings();
  // Stops the test here if no box came up, because the next line reads the first one.
  ASSERT_FALSE(fixture::boxes.empty());
  EXPECT_NE(fixture::boxes[0].text.find("Unable To Save Settings : ST1"), std::string::npos);
  EXPECT_EQ(AppState.quit, 1);

  // A Settings.txt that exists as a folder cannot be replaced either; it stays.
  ERR_ResetState();
  // Together with the state reset above, without which a second fatal report would show nothing,
  // this ties the box checked below to the second save.
  fixture::boxes.clear();
  SetDataPath(dir.string());
  fs::create_directory(dir / "Settings.txt");
  CFG_WriteSettings();
  EXPECT_FALSE(fixture::boxes.empty());
  EXPECT_TRUE(fs::is_directory(dir / "Settings.txt"));
}

// A Config.txt or Settings.txt that is a FIFO (or a folder) is passed over
// with a log line; the start-up never waits on it.
TEST_F(Settings, SettingsFilesThatAreNotFilesAreLoggedAndSkipped) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
  ASSERT_EQ(mkfifo((install / "Config.txt").c_str(), 0600), 0);
  fs::create_directory(dir / "Settings.txt");
  // The reading happens in a child process, so that a hang cannot stop the whole test run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);   // a hang ends the child, which the parent sees
    CFG_ReadConfig();
    // _exit leaves without running the test framework's own end in the child. Code 0 means that
    // CFG_ReadSettings returned false, so the folder did not count as a settings file.
    _exit(CFG_ReadSettings() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by the alarm signal has not exited normally, which is how a hang is told from a
  // wrong result.
  ASSERT_TRUE(WIFEXITED(status)) << "hung on the FIFO";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Config.txt cannot be read as a file; it is ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("Settings.txt cannot be read as a file; it is ignored"), std::string::npos) << log;
  EXPECT_EQ(Config.width, 800);
}

// Offsets far beyond any display are cut, so placing the window never
// overflows; the cut is logged.
TEST_F(Settings, OffsetsBeyondAnyDisplayAreCut) {
  // Both are valid 32-bit numbers, the largest and the smallest, so they are not ignored like
  // 99999999999 but cut to 16384 and -16384.
  WriteConfig("#XOFFSET(2147483647) #YOFFSET(-2147483648)");
  CFG_ReadConfig();
  EXPECT_EQ(Config.xOffset, CFG_MAX_OFFSET);
  EXPECT_EQ(Config.yOffset, -CFG_MAX_OFFSET);
  // AppState must receive the cut value, not the number from the file.
  EXPECT_EQ(AppState.xOffset, CFG_MAX_OFFSET);
  EXPECT_NE(Log().find("#XOFFSET 2147483647 taken as 16384"), std::string::npos) << Log();
  // Values inside the range pass unchanged; 16385 becomes 16384.
  EXPECT_EQ(CFG_ClampOffset(-20), -20);
  EXPECT_EQ(CFG_ClampOffset(CFG_MAX_OFFSET + 1), CFG_MAX_OFFSET);
}
