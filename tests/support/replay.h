// Scripted runs of the whole game for the suites: a replay script built
// event by event (the format is in shell/replay.h), the game run on it
// headless with a fixed frame time, and what it leaves behind read back:
// the state files it wrote and the frames it captured.
//
//   replay::Script script;
//   script.At(replay::kPlayFrame).DragCell(2, 1, 0, 0, -1).Wait(60).State(home + "/end.txt").Quit();
//   const gamerun::RunResult run = replay::Play(home, script);
//   replay::GameState state;
//   state.Read(home + "/end.txt");   // state.Int("end") == 2: solved
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/gamerun.h"

namespace replay {

// The first frame of play of a script that begins with ToFirstPuzzle: the
// first level has faded in and the puzzle room's opening cut-scene has given
// the view back to the player.
constexpr int32_t kPlayFrame = 740;
// The frame of that script in which the first level starts (GameMode 2),
// its fade in from black beginning.
constexpr int32_t kPuzzleStartFrame = 194;
// Where the front end's buttons are seen in the 800 x 600 window (their
// places on the pages, fractions of the screen, times its size).
struct ScreenPoint {
  int32_t x, y;
};
constexpr ScreenPoint kWelcomeCreate{320, 372};   // the welcome page's "create"
constexpr ScreenPoint kTitlePuzzle{400, 252};     // the title's "puzzle"
constexpr ScreenPoint kTitleArcade{400, 288};     // the title's "arcade"
constexpr ScreenPoint kTitleCustom{400, 360};     // the title's "custom levels"
constexpr ScreenPoint kCustomPlay{400, 348};      // the custom options' "play custom levels"
constexpr ScreenPoint kSelectPlay{696, 537};      // a selection page's "play"
constexpr ScreenPoint kSelectBack{104, 537};      // a selection page's "return"
constexpr ScreenPoint kSelectLeft{56, 330};       // a selection page's "left" (the previous level)
constexpr ScreenPoint kResultContinue{400, 378};  // the arcade result's continue
constexpr ScreenPoint kPauseResume{400, 228};     // the pause page's resume
constexpr ScreenPoint kPauseRestart{400, 270};    // the pause page's restart
constexpr ScreenPoint kPauseTitle{400, 402};      // the pause window's way to the title
constexpr ScreenPoint kSolvedContinue{400, 408};  // the solved panel's continue
constexpr ScreenPoint kTipClose{320, 366};        // a tip's "got it"
// The first frame of play of a script that begins with ToFirstCustomLevel
// (a custom level has no tip; the room's opening cut-scene still plays).
constexpr int32_t kCustomPlayFrame = 400;
// A frame at which the first puzzle's tip has faded in (its intro ended).
constexpr int32_t kFirstTipFrame = 420;
constexpr double kFrameMs = 1000.0 / 60.0;
// The least time a scripted run is given before it is killed.
constexpr std::chrono::seconds kPlayLimit{240};

class Script {
 public:
  // The frame the next events go to (from 1), and moving it on.
  Script& At(int32_t frame);
  Script& Wait(int32_t frames);
  int32_t Frame() const { return frame_; }

  Script& Move(int32_t x, int32_t y);                 // client pixels
  Script& Point(float x, float y, float z);           // where the world point is seen
  Script& Down();                                     // left button
  Script& Up();
  Script& RightDown();
  Script& RightUp();
  Script& Key(const std::string& key);                // pressed now, let go the next frame
  Script& Shot(const std::string& path);
  Script& State(const std::string& path);
  Script& Quit();
  // A raw event line for this frame ("move 10 20").
  Script& Event(const std::string& text);
  // A left click on a client pixel: the pointer comes over it, the button
  // goes down the next frame and up the one after. The frame moves on past it.
  Script& Click(ScreenPoint at);
  // The characters typed one a frame; the frame moves on past them.
  Script& Type(const std::string& text);
  // From the title of a first run into the first puzzle level: a player
  // named on the welcome page, "puzzle" on the title, "play" on the puzzle
  // page once its board has swung in. The frame is then at kPlayFrame.
  Script& ToFirstPuzzle();
  // From the title of a first run into the first level of the player's own
  // folder: the frame is then at kCustomPlayFrame, the level's intro over.
  Script& ToFirstCustomLevel();

  // The block in cell (x, y, z) dragged by the player one cell along (dx, dy):
  // the pointer over the middle of the cell, pressed, glided past the middle
  // of the next cell and let go. The frame moves on past the glide.
  Script& DragCell(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy);

  std::string Text() const;

 private:
  int32_t frame_ = 1;
  std::vector<std::string> lines_;
};

// The middle of a board cell: where a block standing in it is seen.
std::array<float, 3> CellPoint(int32_t x, int32_t y, int32_t z);

// Writes the script to home/replay.txt and runs the game on it at kFrameMs a
// frame (the options may add more, and their limit is kPlayLimit at the
// least); the script should end with Quit.
gamerun::RunResult Play(const std::string& home, const Script& script,
                        gamerun::RunOptions options = gamerun::RunOptions());

// A state file the game wrote ("state" event): its "key value" lines and
// its block lines.
struct BlockLine {
  float x = 0, y = 0, z = 0;
  std::string type;
  int32_t removal = 0;
  int32_t screenX = -1, screenY = -1;   // where its middle is seen
};
struct GameState {
  std::map<std::string, std::string> values;
  std::vector<BlockLine> blocks;
  std::string text;
  bool Read(const std::string& path);
  int32_t Int(const std::string& key) const;
  float Float(const std::string& key) const;
  std::string Word(const std::string& key) const;
  // The living block whose position lies in the cell, or none.
  const BlockLine* At(int32_t x, int32_t y, int32_t z) const;
};

// A frame the game captured ("shot" event): binary PPM.
struct Picture {
  int32_t width = 0, height = 0;
  std::string rgb;
  bool Read(const std::string& path);
  std::array<int32_t, 3> At(int32_t x, int32_t y) const;   // zeros outside
};

}  // namespace replay
