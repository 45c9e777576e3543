// Operating-system services: boxes and clipboard that never block a test,
// the web-address check, XDG folders, file-system calls and result names.
#include "platform/os.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/files.h"

namespace {

// Each test gets its own object and so its own temporary folder. The hooks belong to the process,
// not to the object, which is why TearDown clears them.
class OsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    // Boxes must never wait for an answer in a test, whatever ctest passed on.
    setenv("ZEMBROLA_TEST", "1", 1);
    dir = testfiles::MakeTempDir("os");
    // A fatal failure in SetUp makes gtest skip the test body, so no test works with an empty
    // path.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    // Null removes a hook. Left in place, it would answer for the tests that run after this one.
    OS_SetBoxHook(nullptr);
    OS_SetClipboardHook(nullptr);
    OS_SetOpenHook(nullptr);
    testfiles::RemoveDir(dir);
  }
};

// The answer follows the buttons offered: Cancel where there is one, otherwise OK. A missing
// caption and text must be accepted too.
TEST_F(OsTest, BoxesUnderTestDoNotBlock) {
  // ZEMBROLA_TEST is set for every suite: no real box may appear.
  EXPECT_EQ(OS_MessageBox("Caption", "OK only", OS_BOX_OK | OS_BOX_WARNING), OS_ID_OK);
  EXPECT_EQ(OS_MessageBox("Caption", "OK or Cancel", OS_BOX_OKCANCEL | OS_BOX_INFO), OS_ID_CANCEL);
  EXPECT_EQ(OS_MessageBox(nullptr, nullptr, OS_BOX_OK), OS_ID_OK);
}

// Answer is a plain function with no context argument, so what it saw is kept in globals. It
// copies the strings for checks made after the call, and needs both non-null, as a std::string
// cannot be assigned from null.
std::string lastCaption, lastText;
uint32_t lastFlags;
int Answer(const char* caption, const char* text, uint32_t flags) {
  lastCaption = caption;
  lastText = text;
  lastFlags = flags;
  return OS_ID_OK;
}

TEST_F(OsTest, BoxHookSeesTheBoxAndChoosesTheAnswer) {
  OS_SetBoxHook(Answer);
  // OK differs from the Cancel this box gets without a hook, so the result proves that the hook's
  // answer was used. The call after the hook is removed shows Cancel again.
  EXPECT_EQ(OS_MessageBox("Zembrola Report", "text", OS_BOX_OKCANCEL | OS_BOX_INFO), OS_ID_OK);
  EXPECT_EQ(lastCaption, "Zembrola Report");
  EXPECT_EQ(lastText, "text");
  EXPECT_EQ(lastFlags, OS_BOX_OKCANCEL | OS_BOX_INFO);
  OS_SetBoxHook(nullptr);
  EXPECT_EQ(OS_MessageBox("c", "t", OS_BOX_OKCANCEL), OS_ID_CANCEL);
}

struct AddressCase {
  const char* url;
  bool ok;
};

// The scheme matches in any letter case, a host must follow it, and a space or line break anywhere
// refuses the address. OS_OpenURL has to agree with OS_IsWebAddress on every row.
TEST_F(OsTest, OnlyHttpAndHttpsAddressesOpen) {
  const AddressCase cases[] = {
      {"http://www.harrowfen.example/", true},
      {"https://www.harrowfen.example/Support/Report.htm?Game=Zembrola", true},
      {"HTTPS://HOST", true},
      {"http://", false},
      {"https://host/a b", false},
      {"https://host/a\nb", false},
      {"file:///etc/passwd", false},
      {"ftp://host", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"-e http://host", false},
      {"", false},
      {nullptr, false},
  };
  // Static, so that the lambda can reach it without a capture; only a captureless lambda converts
  // to a plain function pointer. It outlives the test body, hence the clear before use.
  static std::vector<std::string> opened;
  opened.clear();
  OS_SetOpenHook([](const char* url) {
    opened.push_back(url);
    return true;
  });
  size_t expectOpened = 0;
  for (const AddressCase& c : cases) {
    EXPECT_EQ(OS_IsWebAddress(c.url), c.ok) << (c.url ? c.url : "none");
    // A result above 32 stands for success.
    EXPECT_EQ(OS_OpenURL(c.url) > 32, c.ok) << (c.url ? c.url : "none");
    if (c.ok) expectOpened++;
    // Checked after every row, so a refused address that still reached the hook shows at once: the
    // count climbs to 3 with the first three rows and must stay there for the other ten.
    EXPECT_EQ(opened.size(), expectOpened);
  }
}

TEST_F(OsTest, NoBrowserStartsUnderTestWithoutAHook) {
  EXPECT_EQ(OS_OpenURL("https://www.harrowfen.example/"), 0);
}

TEST_F(OsTest, ClipboardWithoutVideoCannotOpen) {
  // Needs SDL video to be off, so the tests that start it must shut it down again before they end.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(OS_SetClipboardText("log"), OS_CLIP_CANT_OPEN);
}

// An X display of the test's own: nothing else running on the shared test
// display can take its clipboard in between. Ends with the object.
class OwnDisplay {
 public:
  // Starts Xvfb and learns through a pipe which display number it chose. Anything that fails on
  // the way leaves name_ empty, which Ready() reports.
  OwnDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The write end stays open across exec, so Xvfb can be told its number and write the display
      // there.
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             (char*)nullptr);
      // Reached only if exec failed. _exit skips the exit handlers and buffered output copied from
      // the test process, and the closed pipe tells the parent that no number will come.
      _exit(127);
    }
    // While the parent held its own write end, a failed child would never show as end of file and
    // the wait would last the full timeout.
    close(fds[1]);
    std::string number;
    char c;
    // Waits up to 10 seconds for each byte and reads up to the line break: "99" and a newline give
    // the name ":99". A failed fork skips the loop.
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    const char* was = getenv("DISPLAY");
    previous_ = was ? was : "";
    if (!name_.empty()) setenv("DISPLAY", name_.c_str(), 1);
  }
  ~OwnDisplay() {
    setenv("DISPLAY", previous_.c_str(), 1);
    // The check matters: kill with -1 would signal every process this user may signal. Waiting
    // afterwards reaps the child, so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return !name_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string name_, previous_;
};

// The processes serving the clipboard that were started with the mark.
int ServersWith(const std::string& mark) {
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Linux shows here the environment a process had when its program was started. A mark set
    // later with putenv therefore shows only in programs started afterwards, not in the forked
    // game itself.
    const std::string environ = testfiles::ReadFile(entry.path() / "environ");
    if (environ.find(mark) != std::string::npos && environ.find("ZEMBROLA_CLIPBOARD_SERVER=1") != std::string::npos)
      found++;
  }
  return found;
}

TEST_F(OsTest, ClipboardHoldsTheTextOnARealDisplay) {
  const char* display = getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display";
  // Comes before SDL_InitSubSystem, because SDL connects to the display that DISPLAY names at that
  // moment.
  OwnDisplay own;
  if (!own.Ready()) GTEST_SKIP() << "no Xvfb to start a display of the test's own";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // The line break and the two-byte UTF-8 letter must both come back unchanged.
  const char* text = "00:00.00 : Zembrola v1.21.4 (Harrowfen Studio)\n\xC3\xA9";
  EXPECT_EQ(OS_SetClipboardText(text), OS_CLIP_OK);
  char* back = SDL_GetClipboardText();
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, text);
  SDL_free(back);
  SDL_SetClipboardText("");   // taken over: the server ends
  SDL_PumpEvents();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The log put on the clipboard by a game that has ended is still there for
// the next program that asks, a small one and one as big as a full log;
// the process serving it ends once another program takes the clipboard.
TEST_F(OsTest, TheClipboardOutlivesTheGameThatSetIt) {
  const char* display = getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display";
  OwnDisplay own;
  if (!own.Ready()) GTEST_SKIP() << "no Xvfb to start a display of the test's own";
  std::string big;
  while (big.size() < 520000) big += "00:12.34 : a line of the log as it was written, to fill the clipboard\n";
  for (const std::string& text : {std::string("00:00.00 : Zembrola v1.21.4\n\xC3\xA9"), big}) {
    // Differs by run and by round, for example ending in "-30" for the short text, so a server
    // left from another round is not counted.
    const std::string mark = "ZEMBROLA_CLIPBOARD_TEST=" + std::to_string(getpid()) + "-" + std::to_string(text.size());
    // The child plays the game that ends. SDL video is off at this point in both rounds, so parent
    // and child share no display connection.
    pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
      // putenv keeps the pointer instead of copying, so mark has to live until the child exits. It
      // is set before the clipboard call so that the server started there inherits it.
      putenv(const_cast<char*>(mark.c_str()));
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(2);
      const int result = OS_SetClipboardText(text.c_str());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // The exit code carries the result to the parent: 0 for set, 1 for refused, 2 for no video.
      _exit(result == OS_CLIP_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the clipboard was not set";
    EXPECT_EQ(ServersWith(mark), 1);

    // Another X client, after the game is gone.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    char* back = SDL_GetClipboardText();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back).size(), text.size());
    // A plain comparison, so that a failure prints the first 300 bytes and not half a megabyte.
    EXPECT_TRUE(std::string(back) == text) << std::string(back).substr(0, 300);
    SDL_free(back);
    SDL_SetClipboardText("someone else's");
    // The server ends in its own time, so this polls 500 times at 20 ms, about 10 seconds at most,
    // and stops as soon as it is gone.
    for (int i = 0; i < 500 && ServersWith(mark) > 0; i++) {
      SDL_PumpEvents();   // sends what SDL has queued for the display
      usleep(20000);
    }
    EXPECT_EQ(ServersWith(mark), 0) << "the server stayed after losing the clipboard";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

TEST_F(OsTest, DataAndConfigFoldersFollowXdg) {
  // Two levels that do not exist yet, so the call must create the parents as well.
  std::string data = (dir / "data" / "deep").string();
  std::string config = (dir / "conf").string();
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The trailing slash must not appear in the result.
  setenv("XDG_CONFIG_HOME", (config + "/").c_str(), 1);
  EXPECT_EQ(OS_AppDataFolder(), data);
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_EQ(OS_ConfigFolder(), config);
  // Widening byte by byte gives the right UTF-16 only for ASCII paths.
  EXPECT_EQ(OS_AppDataFolderWide(), std::u16string(data.begin(), data.end()));
  // A relative setting is ignored, as the XDG rules say: the home folder's default serves.
  std::string home = (dir / "home").string();
  std::filesystem::create_directory(home);
  setenv("HOME", home.c_str(), 1);
  // One variable is relative and the other unset; both must lead to the default under HOME.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(OS_AppDataFolder(), home + "/.local/share");
  EXPECT_EQ(OS_ConfigFolder(), home + "/.config");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share"));
}

TEST_F(OsTest, VersionAndLogin) {
  OsVersion v{};
  ASSERT_TRUE(OS_GetVersion(&v));
  EXPECT_EQ(v.platformId, 0);
  EXPECT_GT(v.major, 0);
  // With start position 0, rfind can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(v.text.rfind("Linux ", 0), 0u);
  EXPECT_FALSE(OS_GetVersion(nullptr));
  EXPECT_FALSE(OS_LoginName().empty());
}

TEST_F(OsTest, FileSystemCalls) {
  std::string sub = (dir / "sub").string();
  EXPECT_TRUE(OS_CreateDir(sub.c_str()));
  // Creating a folder that already exists counts as success.
  EXPECT_TRUE(OS_CreateDir(sub.c_str()));
  EXPECT_TRUE(OS_IsDirectory(sub.c_str()));
  EXPECT_FALSE(OS_IsRegularFile(sub.c_str()));
  std::string a = (dir / "a").string(), b = (dir / "b").string();
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is replaced.
  std::ofstream(a) << "new";
  std::ofstream(b) << "old";
  EXPECT_TRUE(OS_IsRegularFile(a.c_str()));
  EXPECT_TRUE(OS_ReplaceFile(a.c_str(), b.c_str()));
  std::ifstream in(b);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "new");
  EXPECT_FALSE(std::filesystem::exists(a));
  // The source was moved away by the first call, so this one fails. The target must survive the
  // failure, as the delete that follows still finds it.
  EXPECT_FALSE(OS_ReplaceFile(a.c_str(), b.c_str()));
  EXPECT_TRUE(OS_DeleteFile(b.c_str()));
  EXPECT_FALSE(OS_DeleteFile(b.c_str()));
  std::string file = (dir / "f").string();
  std::ofstream(file) << "x";
  EXPECT_FALSE(OS_CreateDir(file.c_str()));   // a file stands there
  FILE* f = fopen(file.c_str(), "wb");
  fputs("data", f);
  // Called while the text may still be in the stdio buffer. The stream stays open and the caller
  // closes it.
  EXPECT_TRUE(OS_SyncFile(f));
  fclose(f);
  EXPECT_FALSE(OS_SyncFile(nullptr));
}

// An unknown code gives null, not a placeholder text, and a second registration of the same code
// takes the place of the first.
TEST_F(OsTest, ResultNamesRegisterAndReplace) {
  EXPECT_STREQ(OS_ResultName(0), "S_OK");
  EXPECT_EQ(OS_ResultName(0x12345), nullptr);
  OS_RegisterResultName(0x12345, "FIRST");
  EXPECT_STREQ(OS_ResultName(0x12345), "FIRST");
  OS_RegisterResultName(0x12345, "SECOND");
  EXPECT_STREQ(OS_ResultName(0x12345), "SECOND");
}

// One code, a name per part: each part is asked first, then the common name,
// then whichever part named the code first.
TEST_F(OsTest, ResultNamesArePerPartWithCommonFallback) {
  // The order of these calls matters: the sound name for 0x22220001 is registered before the
  // device name, so a part with no name of its own gets "SOUND_NAME".
  OS_RegisterResultName(0x22220000, "SOUND_ONLY", OS_RESULTS_AUDIO);
  OS_RegisterResultName(0x22220001, "SOUND_NAME", OS_RESULTS_AUDIO);
  OS_RegisterResultName(0x22220001, "DEVICE_NAME", OS_RESULTS_GFX);
  OS_RegisterResultName(0x22220002, "COMMON_NAME");
  OS_RegisterResultName(0x22220002, "DEVICE_OWN", OS_RESULTS_GFX);
  // The first code reaches the last step for two parts, the second has two owners and no common
  // name, and the third has a common name that only the graphics part overrides.
  const struct {
    int32_t code, part;
    const char* name;
  } cases[] = {
      {0x22220000, OS_RESULTS_AUDIO, "SOUND_ONLY"},   {0x22220000, OS_RESULTS_SYSTEM, "SOUND_ONLY"},
      {0x22220000, OS_RESULTS_GFX, "SOUND_ONLY"},     {0x22220001, OS_RESULTS_AUDIO, "SOUND_NAME"},
      {0x22220001, OS_RESULTS_GFX, "DEVICE_NAME"},    {0x22220001, OS_RESULTS_SYSTEM, "SOUND_NAME"},
      {0x22220002, OS_RESULTS_GFX, "DEVICE_OWN"},     {0x22220002, OS_RESULTS_AUDIO, "COMMON_NAME"},
      {0x22220002, OS_RESULTS_SYSTEM, "COMMON_NAME"}, {0, OS_RESULTS_AUDIO, "S_OK"},
  };
  for (const auto& c : cases) EXPECT_STREQ(OS_ResultName(c.code, c.part), c.name) << std::hex << c.code << " " << c.part;
  EXPECT_EQ(OS_ResultName(0x22220003, OS_RESULTS_AUDIO), nullptr);
}

}  // namespace
