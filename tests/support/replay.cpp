/*
 * Turns a chain of calls into the text of a replay script, runs the game on it and parses the
 * files the run leaves. Script holds a current frame and a list of finished lines; an event is
 * stamped with the frame at the moment it is added, so a wait belongs between the events it
 * separates. Play writes the text into the home folder and passes its path and the frame time on
 * in the run's options. GameState and Picture then read the state and shot files.
 */
#include "support/replay.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/files.h"

namespace replay {

namespace {

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

Script& Script::At(int32_t frame) {
  frame_ = frame < 1 ? 1 : frame;
  return *this;
}

Script& Script::Wait(int32_t frames) { return At(frame_ + frames); }

Script& Script::Event(const std::string& text) {
  // At frame 70, Event("ldown") stores "70 ldown". Lines stay in the order of the calls and are
  // not sorted by frame.
  lines_.push_back(std::to_string(frame_) + " " + text);
  return *this;
}

Script& Script::Move(int32_t x, int32_t y) { return Event("move " + std::to_string(x) + " " + std::to_string(y)); }

Script& Script::Point(float x, float y, float z) {
  return Event("point " + Number(x) + " " + Number(y) + " " + Number(z));
}

Script& Script::Down() { return Event("ldown"); }
Script& Script::Up() { return Event("lup"); }
Script& Script::RightDown() { return Event("rdown"); }
Script& Script::RightUp() { return Event("rup"); }
Script& Script::Key(const std::string& key) { return Event("key " + key); }
Script& Script::Shot(const std::string& path) { return Event("shot " + path); }
Script& Script::State(const std::string& path) { return Event("state " + path); }
Script& Script::Quit() { return Event("quit"); }

Script& Script::Click(ScreenPoint at) {
  // Begun at frame 100, the move falls on 100, the press on 101 and the release on 102, and the
  // script stands at 103.
  Move(at.x, at.y).Wait(1).Down().Wait(1).Up();
  return Wait(1);
}

Script& Script::Type(const std::string& text) {
  for (char c : text) Event(std::string("char ") + c).Wait(1);
  return *this;
}

Script& Script::ToFirstPuzzle() {
  // Once the title has faded in.
  At(70).Type("ANNA").Wait(5).Click(kWelcomeCreate);
  // The four letters take frames 70 to 73, so the click on the welcome page runs from 79 to 81 and
  // this one from 92 to 94.
  Wait(10).Click(kTitlePuzzle);
  Wait(40).Click(kSelectPlay);
  // The first level's tip, shown once its intro has ended.
  At(kFirstTipFrame).Click(kTipClose);
  return At(kPlayFrame);
}

Script& Script::ToFirstCustomLevel() {
  At(70).Type("ANNA").Wait(5).Click(kWelcomeCreate);
  Wait(10).Click(kTitleCustom);
  Wait(20).Click(kCustomPlay);
  Wait(40).Click(kSelectPlay);
  return At(kCustomPlayFrame);
}

Script& Script::DragCell(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy) {
  const std::array<float, 3> from = CellPoint(x, y, z);
  Point(from[0], from[1], from[2]).Wait(1).Down().Wait(1);
  // Past the next cell's middle: a drag along the view is seen shortened.
  constexpr int32_t kSteps = 6;
  constexpr float kReach = 1.3f;
  for (int32_t i = 1; i <= kSteps; i++) {
    // k grows by about 0.217 a step: it is 1.083 on the fifth, just past the next cell's middle,
    // and 1.3 on the last.
    const float k = kReach * (float)i / (float)kSteps;
    Point(from[0] + k * (float)dx, from[1] + k * (float)dy, from[2]).Wait(1);
  }
  return Up().Wait(1);
}

std::string Script::Text() const {
  std::string text = "# A scripted run written by a test.\n";
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

std::array<float, 3> CellPoint(int32_t x, int32_t y, int32_t z) {
  // A cell's middle lies at whole x and y, so only z gets the half: cell (2, 1, 0) gives (2, 1,
  // 0.5).
  return {(float)x, (float)y, (float)z + 0.5f};
}

gamerun::RunResult Play(const std::string& home, const Script& script, gamerun::RunOptions options) {
  const std::string file = home + "/replay.txt";
  testfiles::WriteFile(file, script.Text());
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.6f", kFrameMs);
  // A script ends the run itself; the limit only stops one that hangs, and a
  // sanitizer build plays a long script slowly.
  if (options.limit < std::chrono::seconds(240)) options.limit = std::chrono::seconds(240);
  options.set.push_back({"ZEMBROLA_REPLAY", file});
  options.set.push_back({"ZEMBROLA_FRAME_MS", ms});
  // Hundreds of frames of the whole room drawn in software: on a busy
  // machine that takes minutes.
  if (options.limit < kPlayLimit) options.limit = kPlayLimit;
  return gamerun::RunGame(home, options);
}

bool GameState::Read(const std::string& path) {
  // Cleared before the file is read, so a failed read leaves no values of an earlier one behind.
  values.clear();
  blocks.clear();
  text = testfiles::ReadFile(path);
  if (text.empty()) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "block") {
      BlockLine b;
      words >> b.x >> b.y >> b.z >> b.type >> b.removal >> b.screenX >> b.screenY;
      // A line cut short still adds a block, with BlockLine's defaults in the fields it lacks.
      blocks.push_back(b);
      continue;
    }
    std::string rest;
    std::getline(words, rest);
    // Drops the blanks between key and value but keeps those inside the value. A key alone gets an
    // empty value, and a repeated key keeps its last one.
    const size_t first = rest.find_first_not_of(' ');
    values[key] = first == std::string::npos ? "" : rest.substr(first);
  }
  return true;
}

int32_t GameState::Int(const std::string& key) const {
  auto it = values.find(key);
  // -9999 marks a missing key; a value that is not a number reads as 0.
  return it == values.end() ? -9999 : std::atoi(it->second.c_str());
}

float GameState::Float(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? -9999.0f : std::strtof(it->second.c_str(), nullptr);
}

std::string GameState::Word(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? "" : it->second;
}

const BlockLine* GameState::At(int32_t x, int32_t y, int32_t z) const {
  // The small amount added before rounding down puts 1.9995 in cell 2, where it belongs, and not
  // in cell 1.
  for (const BlockLine& b : blocks)
    if ((int32_t)std::floor(b.x + 1e-3f) == x && (int32_t)std::floor(b.y + 1e-3f) == y &&
        (int32_t)std::floor(b.z + 1e-3f) == z && b.removal == 0)
      return &b;
  return nullptr;
}

bool Picture::Read(const std::string& path) {
  const std::string data = testfiles::ReadFile(path);
  std::istringstream in(data);
  std::string magic;
  int32_t maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255) return false;
  // Skips just the one blank that ends the header, since the first pixel byte may itself have the
  // value of a blank.
  in.get();
  const size_t at = (size_t)in.tellg(), size = (size_t)width * (size_t)height * 3;
  if (width <= 0 || height <= 0 || data.size() < at + size) return false;
  rgb = data.substr(at, size);
  return true;
}

std::array<int32_t, 3> Picture::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
  const size_t i = ((size_t)y * (size_t)width + (size_t)x) * 3;
  // Without the cast a byte above 127 would come out negative where char is signed.
  return {(uint8_t)rgb[i], (uint8_t)rgb[i + 1], (uint8_t)rgb[i + 2]};
}

}  // namespace replay
