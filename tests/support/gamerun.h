// The real game executable run by a suite under its display, with its data
// and configuration folders in a home of the test's own.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace gamerun {

struct RunOptions {
  std::string screenshot;                     // ZEMBROLA_SCREENSHOT, frame 30
  std::string folder = ZEMBROLA_BINARY_DIR;   // the current directory it starts in
  std::vector<std::pair<std::string, std::string>> set;   // more variables
  std::vector<std::string> unset;             // variables taken away
  int quitAfterFrames = 0;                    // ZEMBROLA_QUIT_AFTER_FRAMES; 0 leaves it unset
  std::chrono::seconds limit{60};             // then it is killed
};

struct RunResult {
  bool finished = false;   // false: killed after the time limit
  int exitCode = -1;
  std::string errors;      // what it wrote on stderr
  std::string log;         // its Log.txt
};

// Starts the game with home as its data and configuration folder and waits
// for it to end.
RunResult RunGame(const std::string& home, const RunOptions& options);

}  // namespace gamerun
