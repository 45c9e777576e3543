// One whole run of the real game executable under the test's display: it
// starts, runs frames, closes its window by itself and leaves a complete log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.h"

namespace {

using testfiles::ReadFile;

struct RunResult {
  bool finished = false;   // false: killed after the time limit
  int exitCode = -1;
  std::string errors;      // what it wrote on stderr
};

struct RunOptions {
  std::string screenshot;                // ZEMBROLA_SCREENSHOT, frame 30
  std::string folder = ZEMBROLA_BINARY_DIR;   // the current directory it starts in
  std::vector<std::pair<std::string, std::string>> set;   // more variables
  std::vector<std::string> unset;        // variables taken away
};

// Starts the game with the data and configuration folders in home and waits
// at most limit for it to end.
RunResult RunGame(const std::string& home, int quitAfterFrames, std::chrono::seconds limit,
                  const RunOptions& options = RunOptions()) {
  const std::string binary = ZEMBROLA_BINARY_DIR "/zembrola";
  const std::string frames = std::to_string(quitAfterFrames);
  const std::string errors = home + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("ZEMBROLA_QUIT_AFTER_FRAMES", frames.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!options.screenshot.empty()) {
      setenv("ZEMBROLA_SCREENSHOT", options.screenshot.c_str(), 1);
      setenv("ZEMBROLA_SCREENSHOT_AT", "30", 1);
    }
    for (const auto& [name, value] : options.set) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    if (!freopen(errors.c_str(), "w", stderr)) _exit(125);
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), (char*)nullptr);
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.finished = true;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.errors = ReadFile(errors);
  return result;
}

TEST(GameRun, StartsRunsFramesAndClosesWithACompleteLog) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("run").string();
  ASSERT_FALSE(home.empty());

  const RunResult run = RunGame(home, 30, std::chrono::seconds(60));
  ASSERT_TRUE(run.finished) << "the game did not end by itself: no frames ran within 60 s";
  EXPECT_EQ(run.exitCode, 0);

  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  ASSERT_FALSE(log.empty()) << "no Log.txt in the data folder";
  const size_t header = log.find("Zembrola v1.21.4 (Harrowfen Studio)");
  EXPECT_NE(header, std::string::npos) << log;
  const size_t os = log.find("Operating System : ");
  EXPECT_NE(os, std::string::npos) << log;
  EXPECT_LT(header, os);

  // Before the content loads: the studio's logo, then the loading screen's
  // textures, then the load behind it.
  const size_t logo = log.find("Loading Temporary Texture : TEX_HARROWFENSTUDIO01");
  const size_t loading = log.find("Loading Temporary Texture : TEX_LOADINGBAR");
  const size_t loaded = log.find("LMO : Loaded");
  EXPECT_LT(os, logo);
  EXPECT_NE(logo, std::string::npos) << log;
  EXPECT_LT(logo, loading);
  EXPECT_LT(loading, loaded);
  EXPECT_NE(loaded, std::string::npos);

  // "Closing Log" is the last section: only its banner follows it.
  const size_t closing = log.rfind("// Closing Log");
  ASSERT_NE(closing, std::string::npos) << log;
  std::string tail = log.substr(closing + std::string("// Closing Log").size());
  for (char c : std::string("/-\r\n ")) tail.erase(std::remove(tail.begin(), tail.end(), c), tail.end());
  EXPECT_TRUE(tail.empty()) << "after Closing Log: " << tail;

  testfiles::RemoveDir(home);
}

// The frame a player sees: the content loads, the arcade room's chunk is
// started and seen through its play camera, its steel shaft all around, and
// the sample cube, lit and textured, stands where the board will.
TEST(GameRun, DrawsTheLoadedContent) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("shot").string();
  ASSERT_FALSE(home.empty());
  const std::string shot = home + "/frame.ppm";

  RunOptions options;
  options.screenshot = shot;
  const RunResult run = RunGame(home, 40, std::chrono::seconds(60), options);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);

  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  EXPECT_NE(log.find("LMO : Loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  // The room's static pipes went into the grids of its shown area.
  EXPECT_NE(log.find("DicedSpace : X("), std::string::npos) << log;
  EXPECT_NE(log.find("XPIPE ("), std::string::npos) << log;

  const std::string ppm = ReadFile(shot);
  const std::string head = "P6\n800 600\n255\n";
  ASSERT_EQ(ppm.substr(0, head.size()), head) << "no 800x600 frame was captured";
  ASSERT_EQ(ppm.size(), head.size() + 800u * 600u * 3u);
  auto pixel = [&](int x, int y) {
    const size_t at = head.size() + ((size_t)y * 800 + (size_t)x) * 3;
    return std::array<int, 3>{(uint8_t)ppm[at], (uint8_t)ppm[at + 1], (uint8_t)ppm[at + 2]};
  };
  // The shaft's walls: lit steel, a cool grey, left and right of the middle.
  int steel = 0, samples = 0;
  for (int y : {120, 200, 400, 480})
    for (int x : {80, 180, 620, 720}) {
      samples++;
      const auto p = pixel(x, y);
      const int sum = p[0] + p[1] + p[2];
      if (p[2] >= p[0] && p[2] - p[0] < 60 && sum > 150 && sum < 650) steel++;
    }
  EXPECT_GT(steel * 2, samples) << steel << " of " << samples << " wall samples show steel";
  // The cube: its warm picture, lit, covers the middle of the screen. Where
  // it stands in its turn depends on the frame times, and its bright bevels
  // may cross any one pixel, so most of a central square is asked for.
  int warm = 0, total = 0;
  for (int y = 270; y < 330; y += 3)
    for (int x = 370; x < 430; x += 3, total++) {
      const auto p = pixel(x, y);
      if (p[0] > 120 && p[0] > p[2] + 60) warm++;
    }
  EXPECT_GT(warm * 2, total) << warm << " of " << total << " central pixels show the cube";
  // The product's name in the game font above it, drawn in white.
  int white = 0;
  for (int y = 30; y < 72; y++)
    for (int x = 280; x < 520; x++) {
      const auto p = pixel(x, y);
      white += p[0] > 230 && p[1] > 230 && p[2] > 230;
    }
  EXPECT_GT(white, 800) << "no title text";

  testfiles::RemoveDir(home);
}

// A game that cannot be seen says so and ends: no display at all, no window,
// no device. Each ends with a non-zero exit and its reason on stderr.
TEST(GameRun, WithoutADisplayWindowOrDeviceItSaysSoAndEnds) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  struct Case {
    const char* what;
    RunOptions options;
    const char* says;
  } cases[] = {
      {"no display", {{}, ZEMBROLA_BINARY_DIR, {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
       "Zembrola: no display could be opened"},
      {"no window", {{}, ZEMBROLA_BINARY_DIR, {{"SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so"}}, {}},
       "Zembrola Report : Could not create the window."},
      {"no device", {{}, ZEMBROLA_BINARY_DIR, {{"MESA_GL_VERSION_OVERRIDE", "1.3"}}, {}},
       "Zembrola Report : DEV_Init : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = testfiles::MakeTempDir("unseen").string();
    ASSERT_FALSE(home.empty());
    const RunResult run = RunGame(home, 30, std::chrono::seconds(30), c.options);
    EXPECT_TRUE(run.finished) << "it ran on where nobody could see it";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    testfiles::RemoveDir(home);
  }
}

// In a scripted run nobody answers a box: a fatal report with a display is
// logged, its boxes answered with their defaults, and the run ends.
TEST(GameRun, AScriptedRunAnswersTheFatalReportsBoxes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("scripted").string();
  ASSERT_FALSE(home.empty());
  // An archive made for another program in the folder the game starts in.
  testfiles::WriteFile(home + "/Zembrola.lmo", std::string(400, 'x'));
  RunOptions options;
  options.folder = home;
  options.unset = {"ZEMBROLA_TEST"};   // real boxes, as a player would get them
  const RunResult run = RunGame(home, 30, std::chrono::seconds(30), options);
  ASSERT_TRUE(run.finished) << "the run waited on a box nobody answers";
  EXPECT_NE(run.exitCode, 0);
  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  EXPECT_NE(log.find("LMO file does not match EXE"), std::string::npos) << log;
  EXPECT_NE(log.find("answered OK (unattended) : Zembrola has encountered the following problem"), std::string::npos)
      << log;
  EXPECT_NE(log.find("answered Cancel (unattended) : We are sorry"), std::string::npos) << log;
  EXPECT_NE(run.errors.find("LMO file does not match EXE"), std::string::npos) << run.errors;
  testfiles::RemoveDir(home);
}

}  // namespace
