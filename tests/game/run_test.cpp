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
#include "support/replay.h"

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

// A captured frame of 800 x 600 pixels, as the game writes it.
struct Frame {
  std::string ppm;
  static constexpr const char* kHead = "P6\n800 600\n255\n";
  bool Valid() const { return ppm.size() == std::string(kHead).size() + 800u * 600u * 3u && ppm.rfind(kHead, 0) == 0; }
  std::array<int, 3> At(int x, int y) const {
    const size_t at = std::string(kHead).size() + ((size_t)y * 800 + (size_t)x) * 3;
    return {(uint8_t)ppm[at], (uint8_t)ppm[at + 1], (uint8_t)ppm[at + 2]};
  }
  // The share (0..1) of every second pixel of the rows that passes the test.
  template <class Test>
  double Share(int y0, int y1, Test test) const {
    int hits = 0, all = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = 0; x < 800; x += 2) {
        all++;
        hits += test(At(x, y)) ? 1 : 0;
      }
    return all ? (double)hits / all : 0.0;
  }
  // The HUD signs' lit green digits in a box.
  int GreenDigits(int x0, int y0, int x1, int y1) const {
    int green = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const auto p = At(x, y);
        green += p[1] > 150 && p[1] > p[0] + 60 && p[1] > p[2] + 60;
      }
    return green;
  }
};

// A scripted run from the title into the first puzzle level that captures
// the frame that many frames after the level started, with the game's state.
RunResult PlayIntoTheFirstPuzzle(const std::string& home, int32_t framesIn, const std::string& shot,
                                 const std::string& state) {
  replay::Script script;
  script.ToFirstPuzzle();
  script.At(replay::kPuzzleStartFrame + framesIn).Shot(shot).State(state).Wait(2).Quit();
  return replay::Play(home, script);
}

bool Steel(const std::array<int, 3>& p) {
  const int sum = p[0] + p[1] + p[2];
  return std::abs(p[0] - p[1]) < 25 && std::abs(p[1] - p[2]) < 30 && sum > 80 && sum < 600;
}

// The frame a player sees on a first run: the content loads, the title
// fades in over its backdrop, and with no player yet the welcome page asks
// for a name.
TEST(GameRun, OpensAtTheTitleWithTheWelcomePage) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("title").string();
  ASSERT_FALSE(home.empty());
  const std::string shot = home + "/frame.ppm";

  RunOptions options;
  options.screenshot = shot;
  // Past the title's fade in from black.
  options.set = {{"ZEMBROLA_FRAME_MS", "16"}, {"ZEMBROLA_SCREENSHOT_AT", "80"}};
  const RunResult run = RunGame(home, 90, std::chrono::seconds(60), options);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);

  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  EXPECT_NE(log.find("LMO : Loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  const size_t title = log.find("GameMode = 1");
  ASSERT_NE(title, std::string::npos) << log;
  EXPECT_LT(log.find("LMO : Loaded"), title);
  EXPECT_EQ(log.find("GameMode = ", title + 1), std::string::npos) << "nothing left the title unasked";

  const Frame frame{ReadFile(shot)};
  ASSERT_TRUE(frame.Valid()) << "no 800x600 frame was captured";
  auto count = [&](int x0, int y0, int x1, int y1, auto&& test) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += test(frame.At(x, y));
    return n;
  };
  // The game's name across the top of the backdrop, in warm white.
  const int name = count(90, 60, 710, 140, [](const std::array<int, 3>& p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 170;
  });
  EXPECT_GT(name, 6000) << "no name on the backdrop";
  // The backdrop's night sky round it: dark, bluish.
  const int sky = count(0, 450, 120, 560, [](const std::array<int, 3>& p) {
    return p[0] + p[1] + p[2] < 200 && p[2] >= p[0] - 10;
  });
  EXPECT_GT(sky * 10, 120 * 110 * 8);
  // The welcome page's heading in the middle, white on its dark window.
  const int heading = count(240, 205, 560, 240, [](const std::array<int, 3>& p) {
    return p[0] > 230 && p[1] > 230 && p[2] > 230;
  });
  EXPECT_GT(heading, 600) << "no welcome page";
  const auto window = frame.At(180, 300);
  EXPECT_LT(window[0] + window[1] + window[2], 120) << "no dark window behind the page";

  testfiles::RemoveDir(home);
}

// The frame a player sees as the first level starts, chosen from the title:
// the content loads, the puzzle room's chunk is started and seen through its
// play camera from high above, the iris's steel leaves still closing over
// the board below, and the first level's title stands over it, all of it
// coming out of the fade from black.
TEST(GameRun, DrawsTheLoadedContent) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("shot").string();
  ASSERT_FALSE(home.empty());
  const std::string shot = home + "/frame.ppm";

  const RunResult run = PlayIntoTheFirstPuzzle(home, 40, shot, home + "/state.txt");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);

  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  EXPECT_NE(log.find("LMO : Loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  // The room's area made its grids; everything standing in it is a room node.
  EXPECT_NE(log.find("DicedSpace : X("), std::string::npos) << log;
  EXPECT_NE(log.find("GameMode = 2"), std::string::npos) << log;
  EXPECT_EQ(log.find("Missing room chunk"), std::string::npos) << log;
  EXPECT_EQ(log.find("Background texture"), std::string::npos) << log;

  const Frame frame{ReadFile(shot)};
  ASSERT_TRUE(frame.Valid()) << "no 800x600 frame was captured";
  // The closing iris and the shaft's rings: lit steel nearly everywhere.
  const double steel = frame.Share(80, 560, Steel);
  EXPECT_GT(steel, 0.7) << steel << " of the frame shows steel";
  // The fade still darkens the frame; the HUD's signs have not slid in yet.
  replay::GameState state;
  ASSERT_TRUE(state.Read(home + "/state.txt"));
  EXPECT_EQ(state.Word("level"), "LEV_STACKEM");
  const float darkness = state.Float("darkness");
  EXPECT_GT(darkness, 0.0f);
  EXPECT_LT(darkness, 0.5f);
  EXPECT_EQ(frame.GreenDigits(40, 30, 220, 90), 0) << "the clock sign is still off the screen";

  testfiles::RemoveDir(home);
}

// Some seconds on, the intro and the room's cut-scene over: the board on
// its platform (hazard stripes on the rim, the engine lights glowing green)
// in the open steel scaffold of the shaft, space showing through it.
TEST(GameRun, TheBoardStandsInItsRoomWithSpaceBehind) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string home = testfiles::MakeTempDir("room").string();
  ASSERT_FALSE(home.empty());
  const std::string shot = home + "/frame.ppm";

  const RunResult run = PlayIntoTheFirstPuzzle(home, 900, shot, home + "/state.txt");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const Frame frame{ReadFile(shot)};
  ASSERT_TRUE(frame.Valid()) << "no 800x600 frame was captured";

  // Space between the girders over the rim: dark, tinted, not black.
  const double space = frame.Share(80, 220, [](const std::array<int, 3>& p) {
    const int sum = p[0] + p[1] + p[2];
    return sum > 15 && sum < 220 && p[2] >= p[0] && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 8;
  });
  EXPECT_GT(space, 0.3) << space;
  // The platform's hazard stripes.
  const double stripes = frame.Share(150, 560, [](const std::array<int, 3>& p) {
    return p[0] > 150 && p[1] > 100 && p[2] < 90 && p[0] > p[2] + 80;
  });
  EXPECT_GT(stripes, 0.03) << stripes;
  // Steel: the deck, the girders, the board's rims.
  EXPECT_GT(frame.Share(80, 560, Steel), 0.3);
  // An engine light's green glow on the rim.
  int green = 0;
  for (int y = 150; y < 400; y++)
    for (int x = 0; x < 800; x++) {
      const auto p = frame.At(x, y);
      green += p[1] > 150 && p[1] > p[0] + 40 && p[1] > p[2] + 60;
    }
  EXPECT_GT(green, 100) << "no engine light";
  // The HUD's clock sign in the top left and moves sign in the top right,
  // their digits lit green.
  EXPECT_GT(frame.GreenDigits(40, 30, 220, 90), 60) << "no time left shown";
  EXPECT_GT(frame.GreenDigits(600, 50, 790, 110), 40) << "no moves shown";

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
