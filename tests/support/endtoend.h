// What the whole-game flows share: the long frames they run on, the screens
// they take (state and picture under one name), a run checked clean, a
// screen checked readable, a level's recorded moves played.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/replay.h"
#include "support/scripted_run.h"
#include "support/solutions.h"

namespace endtoend {

using replay::GameState;
using replay::Picture;
using replay::Script;

// The flows run on long frames: the game's own fades and scenes take their
// time in fewer frames. Only the frames that take a picture are drawn: the
// rest are run whole, and most of a frame's cost in software is its drawing.
constexpr double kFrameMs = 50.0;
constexpr int32_t kSecond = 20;   // frames
inline gamerun::RunResult PlayFlow(const std::string& home, const Script& script, double frameMs = kFrameMs) {
  gamerun::RunOptions options;
  options.limit = std::chrono::seconds(900);
  options.set.push_back({"ZEMBROLA_REPLAY_DRAW", "shots"});
  return replay::Play(home, script, options, frameMs);
}

class EndToEndRun : public replay::ScriptedRun {
 protected:
  // A screen taken by Snap: its state and its picture.
  struct Screen {
    GameState state;
    Picture picture;
  };
  Screen Shot(const std::string& name) const {
    Screen screen;
    screen.state = State(name + ".txt");
    EXPECT_TRUE(screen.picture.Read(File(name + ".ppm"))) << "no picture " << name;
    return screen;
  }
  // The run ended by itself, cleanly, with nothing fatal, refused or lost on the way.
  static void ExpectClean(const gamerun::RunResult& run) {
    ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Refused"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("refused"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("gave up waiting"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("is shown"), std::string::npos) << "an element clicked was not there\n" << run.log;
    EXPECT_EQ(run.log.find("is no event"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("is not in view"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("no block to pick"), std::string::npos) << run.log;
  }
};

// The state and the picture of this frame, under one name.
inline Script& Snap(Script& script, const std::string& path) { return script.State(path + ".txt").Shot(path + ".ppm"); }

// Until the board has settled: nothing moving, falling or going, twice
// over a few frames (a block that has just stopped is matched a frame later).
inline Script& AwaitSettled(Script& script) {
  return script.Await("busy 0").Wait(3).Await("busy 0").Wait(1);
}

// The block moves of a level, each once the board has settled after the one before.
inline void PlayMoves(Script& script, const solutions::Solution& s) {
  int32_t made = 0;
  for (const auto& m : s.moves) {
    const std::array<int32_t, 2> step = solutions::Step(m[3]);
    // Two steps: let go while the block is still on its way.
    script.DragCell(m[0], m[1], m[2], step[0], step[1], 2);
    script.Await("moves " + std::to_string(++made)).Wait(2 + s.wait);
    AwaitSettled(script);
  }
}

// Into play once the level has faded in and its opening scene, if any, has
// given the view back to the player. The camera may still drift: the
// harness aims each drag through the view of the frame it is made in.
inline void AwaitPlay(Script& script) {
  script.Await("mode 2").Await("transition 0.000").Await("scenes 0").Await("view game").Wait(2);
  AwaitSettled(script);
}

// Luminance spread of a box of the picture: text drawn over its backdrop.
inline int32_t Contrast(const Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t low = 255, high = 0;
  for (int32_t y = std::max(y0, 0); y < std::min(y1, picture.height); y++)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, picture.width); x++) {
      const auto p = picture.At(x, y);
      const int32_t l = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
      low = std::min(low, l);
      high = std::max(high, l);
    }
  return high - low;
}

// Near-white pixels of a box of the picture: light text drawn straight over
// the scene, where the scene behind has a spread of its own.
inline int32_t LightPixels(const Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = std::max(y0, 0); y < std::min(y1, picture.height); y++)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, picture.width); x++) {
      const auto p = picture.At(x, y);
      n += std::min({p[0], p[1], p[2]}) >= 200;
    }
  return n;
}

// A screen a player can read: the picture is the window's size; every text
// of its pages is resolved, lies inside the window as the game lays it out,
// and shows as text against what lies behind it; every button lies inside.
inline void ExpectReadable(const GameState& state, const Picture& picture, const std::string& what) {
  SCOPED_TRACE(what);
  int32_t width = 0, height = 0, windowed = 0;
  ASSERT_EQ(std::sscanf(state.Word("window").c_str(), "%d %d %d", &width, &height, &windowed), 3) << state.text;
  EXPECT_EQ(picture.width, width);
  EXPECT_EQ(picture.height, height);
  // The window shows the picture whole, never shrunk into a window of an older size.
  int32_t shownX = 0, shownY = 0, shownWidth = 0, shownHeight = 0;
  ASSERT_EQ(std::sscanf(state.Word("picture").c_str(), "%d %d %d %d", &shownX, &shownY, &shownWidth, &shownHeight), 4)
      << state.text;
  EXPECT_GE(shownWidth, width) << "shown shrunk in a window of " << state.Word("client");
  EXPECT_GE(shownHeight, height) << "shown shrunk in a window of " << state.Word("client");
  EXPECT_FALSE(state.pages.empty() && state.buttons.empty()) << "nothing to read\n" << state.text;
  int32_t labels = 0;
  for (const replay::TextLine& t : state.texts) {
    if (t.hidden || t.words.empty()) continue;
    SCOPED_TRACE(t.name + " \"" + t.words + "\"");
    EXPECT_NE(t.words.rfind("T_", 0), 0u) << "a text id shown as it stands";
    const int32_t middle = (t.x0 + t.x1) / 2;
    EXPECT_GE(t.y0, 0);
    EXPECT_LE(t.y1, height);
    if (t.command != 0) continue;   // widgets draw their labels their own way; their buttons are below
    EXPECT_GE(middle - t.width / 2, 0) << "cut at the left edge";
    EXPECT_LE(middle + t.width / 2, width) << "cut at the right edge";
    EXPECT_LE(t.width, t.x1 - t.x0 + 2) << "wider than its box";
    EXPECT_GE(Contrast(picture, t.x0, t.y0, t.x1, t.y1), 60) << "no text seen in its box";
    labels++;
  }
  for (const replay::TextLine& b : state.buttons) {
    SCOPED_TRACE("button " + b.name);
    EXPECT_GE(b.x0, 0);
    EXPECT_GE(b.y0, 0);
    EXPECT_LE(b.x1, width);
    EXPECT_LE(b.y1, height);
    EXPECT_LE(b.width, b.x1 - b.x0) << "the label is wider than its button";
    EXPECT_GE(Contrast(picture, b.x0, b.y0, b.x1, b.y1), 60) << "no label seen on the button";
  }
  EXPECT_GT(labels + (int32_t)state.buttons.size(), 0) << state.text;
}

}  // namespace endtoend
