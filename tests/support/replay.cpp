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

Script& Script::Over(const std::string& name) { return Event("over " + name); }
Script& Script::Await(const std::string& condition) { return Event("await " + condition); }

Script& Script::Press(const std::string& name) {
  Await("still " + name).Over(name).Wait(1).Down().Wait(1).Up();
  return Wait(1);
}

Script& Script::Click(ScreenPoint at) {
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

Script& Script::DragCell(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy, int32_t steps) {
  // Where a pick finds the block: another block may hide its middle.
  Event("cell " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z)).Wait(1).Down().Wait(1);
  // Past the next cell's middle: a drag along the view is seen shortened.
  constexpr float kReach = 1.3f;
  if (steps < 1) steps = 1;
  for (int32_t i = 1; i <= steps; i++) {
    const float k = kReach * (float)i / (float)steps;
    Event("glide " + Number(k * (float)dx) + " " + Number(k * (float)dy) + " 0").Wait(1);
  }
  return Up().Wait(1);
}

std::string Script::Text() const {
  std::string text = "# A scripted run written by a test.\n";
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

std::array<float, 3> CellPoint(int32_t x, int32_t y, int32_t z) {
  return {(float)x, (float)y, (float)z + 0.5f};
}

gamerun::RunResult Play(const std::string& home, const Script& script, gamerun::RunOptions options, double frameMs) {
  const std::string file = home + "/replay.txt";
  testfiles::WriteFile(file, script.Text());
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.6f", frameMs);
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
  values.clear();
  blocks.clear();
  texts.clear();
  records.clear();
  pages.clear();
  buttons.clear();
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
      blocks.push_back(b);
      continue;
    }
    if (key == "text") {
      TextLine t;
      int32_t hidden = 0;
      words >> t.slot >> t.name >> hidden >> t.command >> t.x0 >> t.y0 >> t.x1 >> t.y1 >> t.width >> t.height;
      t.hidden = hidden != 0;
      std::getline(words, t.words);
      if (!t.words.empty() && t.words[0] == ' ') t.words.erase(0, 1);
      texts.push_back(t);
      continue;
    }
    if (key == "button") {
      TextLine t;
      int32_t disabled = 0;
      words >> t.name >> disabled >> t.x0 >> t.y0 >> t.x1 >> t.y1 >> t.width;
      t.hidden = disabled != 0;
      t.words = t.name;
      t.command = 1;
      buttons.push_back(t);
      continue;
    }
    if (key == "record") {
      RecordLine r;
      words >> r.stars >> r.time >> r.score;
      std::getline(words, r.title);
      if (!r.title.empty() && r.title[0] == ' ') r.title.erase(0, 1);
      records.push_back(r);
      continue;
    }
    if (key == "page") {
      int32_t slot = 0;
      std::string id;
      words >> slot >> id;
      pages.push_back(id);
      continue;
    }
    std::string rest;
    std::getline(words, rest);
    const size_t first = rest.find_first_not_of(' ');
    values[key] = first == std::string::npos ? "" : rest.substr(first);
  }
  return true;
}

int32_t GameState::Int(const std::string& key) const {
  auto it = values.find(key);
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

const TextLine* GameState::Text(const std::string& name) const {
  for (const TextLine& t : texts)
    if (t.name == name) return &t;
  return nullptr;
}

const TextLine* GameState::Button(const std::string& label) const {
  for (const TextLine& t : buttons)
    if (t.name == label) return &t;
  return nullptr;
}

const RecordLine* GameState::Record(const std::string& title) const {
  for (const RecordLine& r : records)
    if (r.title == title) return &r;
  return nullptr;
}

const BlockLine* GameState::At(int32_t x, int32_t y, int32_t z) const {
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
  in.get();
  const size_t at = (size_t)in.tellg(), size = (size_t)width * (size_t)height * 3;
  if (width <= 0 || height <= 0 || data.size() < at + size) return false;
  rgb = data.substr(at, size);
  return true;
}

std::array<int32_t, 3> Picture::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
  const size_t i = ((size_t)y * (size_t)width + (size_t)x) * 3;
  return {(uint8_t)rgb[i], (uint8_t)rgb[i + 1], (uint8_t)rgb[i + 2]};
}

}  // namespace replay
