// One whole run of the real game executable under the test's display: it
// starts, runs frames, closes its window by itself and leaves a complete log.
#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/gamerun.h"

namespace {

using testfiles::ReadFile;

using gamerun::RunOptions;
using gamerun::RunResult;

// The game run for that many frames at most, and at most limit long.
RunResult RunGame(const std::string& home, int quitAfterFrames, std::chrono::seconds limit,
                  RunOptions options = RunOptions()) {
  options.quitAfterFrames = quitAfterFrames;
  options.limit = limit;
  return gamerun::RunGame(home, options);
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

  // "Closing Log" is the last section: only its banner follows it.
  const size_t closing = log.rfind("// Closing Log");
  ASSERT_NE(closing, std::string::npos) << log;
  std::string tail = log.substr(closing + std::string("// Closing Log").size());
  for (char c : std::string("/-\r\n ")) tail.erase(std::remove(tail.begin(), tail.end(), c), tail.end());
  EXPECT_TRUE(tail.empty()) << "after Closing Log: " << tail;

  testfiles::RemoveDir(home);
}

// The frame a player sees: the content loads, the puzzle room's chunk is
// started and seen through its play camera, its steel shaft all around, and
// the first level's title stands over it.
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
  // The room's static lamps went into the grids of its shown area.
  EXPECT_NE(log.find("DicedSpace : X("), std::string::npos) << log;
  EXPECT_NE(log.find("XLAMP ("), std::string::npos) << log;
  EXPECT_NE(log.find("Show : LEV_FIRSTSTEPS started"), std::string::npos) << log;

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
  // The level's title in the game font at the top, drawn in white.
  int white = 0;
  for (int y = 18; y < 56; y++)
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
