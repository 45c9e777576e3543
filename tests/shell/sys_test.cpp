// The folder search at start: install folder by the archive, data folder
// under the user's data home with its fallbacks, and the start-up order.
#include "shell/sys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "fixture.h"
#include "shell/cfg.h"
#include "shell/reg.h"

namespace fs = std::filesystem;

namespace {

bool BigScreen(int32_t* w, int32_t* h) {
  *w = 1920;
  *h = 1080;
  return true;
}

class Folders : public fixture::ShellTest {
 protected:
  fs::path home;   // the user's data home
  fs::path install;
  fs::path startDir;
  void SetUp() override {
    fixture::ShellTest::SetUp();
    startDir = fs::current_path();
    home = dir / "share";
    install = dir / "game";
    fs::create_directories(home);
    fs::create_directories(install);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    Config = ConfigRec{};
    CFG_SetScreenSizeQuery(BigScreen);
  }
  void TearDown() override {
    fs::current_path(startDir);
    REG_Close();
    CFG_SetScreenSizeQuery(nullptr);
    Config = ConfigRec{};
    fixture::ShellTest::TearDown();
  }
  static std::string Wide(const char16_t* text) { return UTF_ToUtf8(text); }
  fs::path DataFolder() const { return home / "Harrowfen Studio" / "Zembrola"; }
};

}  // namespace

TEST_F(Folders, TheDataFolderIsMadeUnderTheDataHome) {
  UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, u"/install/here");
  SYS_FindDataDir();
  EXPECT_EQ(Wide(SYS_DataPath), DataFolder().string());
  EXPECT_TRUE(fs::is_directory(DataFolder()));
  // The probe is gone again.
  EXPECT_FALSE(fs::exists(DataFolder() / "Zembrola"));
  EXPECT_TRUE(fs::is_empty(DataFolder()));

  // An existing Settings.txt settles it at once; existing folders are no error.
  fixture::WriteFile(DataFolder() / "Settings.txt", "#WINDOWED(1)\n");
  SYS_DataPath[0] = 0;
  SYS_FindDataDir();
  EXPECT_EQ(Wide(SYS_DataPath), DataFolder().string());
}

// Without Settings.txt the folder is probed by making a file; a file of the
// player's named like the product is not touched by it.
TEST_F(Folders, TheProbeLeavesThePlayersFilesAlone) {
  UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, u"/install/here");
  fs::create_directories(DataFolder());
  fixture::WriteFile(DataFolder() / "Zembrola", "my notes");
  SYS_FindDataDir();
  EXPECT_EQ(Wide(SYS_DataPath), DataFolder().string());
  EXPECT_EQ(fixture::ReadFile(DataFolder() / "Zembrola"), "my notes");
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    EXPECT_EQ(entry.path().filename(), "Zembrola");
    entries++;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(Folders, AnUnwritableDataFolderFallsBackToTheInstallFolder) {
  UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, u"/install/here");
  // The maker's folder cannot be made: a file stands in its place.
  fixture::WriteFile(home / "Harrowfen Studio", "in the way");
  SYS_FindDataDir();
  EXPECT_EQ(Wide(SYS_DataPath), "/install/here");

  // No data home at all.
  fixture::WriteFile(dir / "blocker", "x");
  setenv("XDG_DATA_HOME", (dir / "blocker" / "below").c_str(), 1);
  SYS_DataPath[0] = 0;
  SYS_FindDataDir();
  EXPECT_EQ(Wide(SYS_DataPath), "/install/here");
}

TEST_F(Folders, AnArchiveInTheCurrentDirectoryMakesItTheInstallFolder) {
  fixture::WriteFile(install / "Zembrola.lmo", "archive");
  fs::current_path(install);
  SYS_FindInstallDir();
  EXPECT_EQ(Wide(SYS_InstallPath), install.string());
  EXPECT_EQ(fs::current_path(), install);
}

TEST_F(Folders, FromAnotherDirectoryTheProgramsOwnFolderBecomesCurrent) {
  fs::current_path(install);   // no archive here
  SYS_FindInstallDir();
  char exe[PATH_MAX + 1] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, PATH_MAX), 0);
  fs::path own = fs::path(exe).parent_path();
  EXPECT_EQ(fs::current_path(), own);
  // The build folder holds the archive once the content is built.
  std::string expected = fs::exists(own / "Zembrola.lmo") ? own.string() : ".";
  EXPECT_EQ(Wide(SYS_InstallPath), expected);
}

TEST_F(Folders, StartUpLogsTheFoldersAndReadsBothFiles) {
  REG_Close();
  // The registry cannot be created: REG_Init runs before the log exists.
  fixture::WriteFile(dir / "noconfig", "x");
  setenv("XDG_CONFIG_HOME", (dir / "noconfig").c_str(), 1);
  EXPECT_FALSE(REG_Init("Software\\HarrowfenStudio\\Zembrola"));

  fixture::WriteFile(install / "Zembrola.lmo", "archive");
  fixture::WriteFile(install / "Config.txt", "#WIDTH(1024)\n#HEIGHT(768)\n#WINDOWED\n#MUTE\n");
  fs::create_directories(DataFolder());
  fixture::WriteFile(DataFolder() / "Settings.txt", "#WINDOWED(0)\n");
  fs::current_path(install);

  EXPECT_TRUE(SYS_InitPaths());
  EXPECT_EQ(Wide(SYS_InstallPath), install.string());
  EXPECT_EQ(Wide(SYS_DataPath), DataFolder().string());
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(Config.height, 768);
  EXPECT_EQ(Config.windowed, 0);   // Settings.txt wins
  EXPECT_EQ(Config.mute, 1);

  std::string log = fixture::ReadFile(DataFolder() / "Log.txt");
  size_t header = log.find("Zembrola v");
  size_t reg = log.find("REG_Init : Could not create a registry key in HKEY_CURRENT_USER : "
                        "Software\\HarrowfenStudio\\Zembrola");
  size_t installLine = log.find("Install Dir = \"" + install.string() + "\"");
  size_t dataLine = log.find("Data Dir = \"" + DataFolder().string() + "\"");
  ASSERT_NE(header, std::string::npos) << log;
  ASSERT_NE(reg, std::string::npos) << log;
  ASSERT_NE(installLine, std::string::npos) << log;
  ASSERT_NE(dataLine, std::string::npos) << log;
  EXPECT_LT(header, reg);
  EXPECT_LT(reg, installLine);
  EXPECT_LT(installLine, dataLine);
  EXPECT_EQ(fixture::Count(log, "REG_Init :"), 1u);
}
