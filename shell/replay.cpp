// Scripted runs: the event file read once, then fed to the window procedure
// frame by frame; the pictures, state files and the close it asks for.
#include "shell/replay.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/msg.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/utf.h"

namespace {

// About 16.67 ms. REPLAY_Start falls back to it only once an event file has loaded and
// ZEMBROLA_FRAME_MS gave no usable time; without a replay the frame time stays 0.
constexpr double kDefaultFrameMs = 1000.0 / 60.0;

enum class Kind { Move, Point, Cell, Glide, Over, Await, Button, Wheel, KeyDown, KeyUp, Char, Shot, State, Quit };

// The longest an await holds the script before it goes on regardless.
constexpr int32_t kAwaitLimit = 3600;

// One scripted action. The frame is the number written in the file and is not changed by waits;
// ranAt records the frame that really ran it, and AfterEvents matches on that. Which of x, y, z,
// code and path count depends on the kind; the others keep their zero or empty value.
struct Event {
  int32_t     frame;
  Kind        kind;
  float       x, y, z;       // pointer pixels, or the world point
  uint32_t    code;          // message, key or character
  std::string path;          // a file, an element's name or a condition
  int32_t     ranAt;         // the frame it was dispatched in, 0 not yet
};

std::vector<Event> replayEvents;
// Index of the first event not yet run. The events before it have their ranAt set, in rising
// order, because the list is consumed strictly from front to back.
size_t  replayNext = 0;
int32_t replayFrame = 0;
bool    replayActive = false;
bool    replayStarted = false;   // the environment has been read
bool    replayReadable = true;
double  replayFrameMs = 0.0;
bool    replayShotsOnly = false;   // frames without a picture are not drawn
bool    replayFrameShot = false;   // this frame takes a picture
// Added to the written frame of each event still to come. It only grows until REPLAY_Reset, so the
// holds of several awaits add up.
int32_t replayShift = 0;         // frames the awaits have held the script
int32_t replayAwaited = 0;       // frames the await now due has held it
// Where the last successful pointer event put the pointer. Button events carry no position of
// their own and are sent here, at 0, 0 if nothing has moved it.
int32_t replayPointerX = 0, replayPointerY = 0;
float   replayAnchor[3] = {0, 0, 0};   // the world point the last cell event chose
ReplayEntries replayEntries{};

// The words are views into the line, so they live only as long as its storage. Treating '\r' as a
// blank lets files with CRLF line ends parse the same as those with LF.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Succeeds only when the whole word is consumed, so "12px" fails. Integers may be written in hex:
// the prefix is cut off first because from_chars does not accept it, and "0x1F" gives 31.
template <class T>
bool Number(std::string_view word, T* out) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  if constexpr (std::is_floating_point_v<T>) {
    const auto r = std::from_chars(word.data(), word.data() + word.size(), *out);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
  } else {
    const auto r = std::from_chars(word.data(), word.data() + word.size(), *out, base);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
  }
}

// The forms are tried in a fixed order, and a single digit is taken as its key before it can be
// read as a number: "5" gives the code of the character '5', 53, while "0x5" gives key code 5.
bool KeyCode(std::string_view word, uint32_t* code) {
  struct Named {
    const char* name;
    uint32_t code;
  };
  static const Named names[] = {
      {"SPACE", VK_SPACE}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},
      {"BACK", VK_BACK},   {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},  {"UP", VK_UP},         {"DOWN", VK_DOWN},
      {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}, {"DELETE", VK_DELETE}, {"HOME", VK_HOME}, {"END", VK_END},
  };
  for (const Named& n : names)
    if (word == n.name) {
      *code = n.code;
      return true;
    }
  // F1 to F12 only. "F13" passes the shape test, fails the range and then fails as a number too,
  // so it is refused.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && word[1] >= '1' && word[1] <= '9') {
    uint32_t n = 0;
    if (Number(word.substr(1), &n) && n >= 1 && n <= 12) {
      *code = VK_F1 + n - 1;
      return true;
    }
  }
  if (word.size() == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9'))) {
    *code = (uint32_t)word[0];
    return true;
  }
  if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') {
    *code = (uint32_t)(word[0] - 'a' + 'A');
    return true;
  }
  // The upper bound keeps the code below KEY_COUNT. On failure *code may already be overwritten,
  // so callers must drop it, as Parse does with its local event.
  return Number(word, code) && *code > 0 && *code < (uint32_t)KEY_COUNT;
}

// Appends to replayEvents only once the line is known to be good, so a refused line leaves no half
// event behind. Nothing is sorted here; REPLAY_Start orders the list afterwards.
bool Parse(std::string_view line) {
  // A text line holds no NUL: a name cut short by one would name another file.
  if (line.find('\0') != std::string_view::npos) return false;
  // The cut applies anywhere in the line, even inside a file name. To type the character itself,
  // "char 35" has to be used instead of "char #".
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  const std::vector<std::string_view> w = Words(line);
  if (w.empty()) return true;
  Event e{};
  // Frames count from 1, so 0 and negative numbers are refused here, as is a line with a frame but
  // no event.
  if (w.size() < 2 || !Number(w[0], &e.frame) || e.frame < 1) return false;
  const std::string_view what = w[1];
  const size_t args = w.size() - 2;
  // Reads the first n arguments, n being at most 3, and stores them only if all of them parse.
  // Callers test args beforehand, since it indexes the words without a check of its own.
  auto floats = [&](size_t n) {
    float v[3] = {0, 0, 0};
    for (size_t i = 0; i < n; i++)
      if (!Number(w[2 + i], &v[i])) return false;
    e.x = v[0];
    e.y = v[1];
    e.z = v[2];
    return true;
  };
  static const struct {
    const char* name;
    uint32_t message;
  } buttons[] = {{"ldown", MSG_LBUTTONDOWN}, {"lup", MSG_LBUTTONUP}, {"rdown", MSG_RBUTTONDOWN},
                 {"rup", MSG_RBUTTONUP},     {"mdown", MSG_MBUTTONDOWN}, {"mup", MSG_MBUTTONUP}};
  for (const auto& b : buttons)
    if (what == b.name && args == 0) {
      e.kind = Kind::Button;
      e.code = b.message;
      replayEvents.push_back(e);
      return true;
    }
  // Client pixels as the window's messages carry them.
  auto pixels = [&] { return e.x >= -32768.0f && e.x <= 32767.0f && e.y >= -32768.0f && e.y <= 32767.0f; };
  // The order of the tests matters: pixels() looks at e.x and e.y, which floats(2) has just
  // filled.
  if (what == "move" && args == 2 && floats(2) && pixels()) {
    e.kind = Kind::Move;
  } else if (what == "point" && args == 3 && floats(3)) {
    e.kind = Kind::Point;
  } else if (what == "cell" && args == 3 && floats(3)) {
    e.kind = Kind::Cell;
  } else if (what == "glide" && args == 3 && floats(3)) {
    e.kind = Kind::Glide;
  } else if (what == "wheel" && args == 1 && floats(1) && e.x != 0.0f) {
    // Only the sign is used when the event is sent, so "wheel 5" is still one step; zero has no
    // direction and is refused.
    e.kind = Kind::Wheel;
  } else if ((what == "keydown" || what == "keyup" || what == "key") && args == 1 && KeyCode(w[2], &e.code) &&
             !(what == "key" && e.frame == INT32_MAX)) {   // its release would need a frame after the last
    e.kind = what == "keyup" ? Kind::KeyUp : Kind::KeyDown;
    if (what == "key") {
      // One line becomes two events: "10 key A" presses in frame 10 and releases in frame 11. The
      // release may now stand ahead of later lines with smaller frames, which the sort in
      // REPLAY_Start puts right.
      replayEvents.push_back(e);
      e.frame++;
      e.kind = Kind::KeyUp;
    }
  } else if (what == "char" && args == 1) {
    // A single printable character stands for itself, so "char 5" types the digit 5, not code 5.
    // Longer words are read as a number from 1 to 0xFFFF.
    if (w[2].size() == 1 && w[2][0] > ' ' && w[2][0] < 127) e.code = (uint32_t)w[2][0];
    else if (!Number(w[2], &e.code) || e.code == 0 || e.code > 0xFFFF) return false;
    e.kind = Kind::Char;
  } else if ((what == "shot" || what == "state") && args == 1) {
    e.kind = what == "shot" ? Kind::Shot : Kind::State;
    e.path = std::string(w[2]);
  } else if (what == "over" && args == 1) {
    e.kind = Kind::Over;
    e.path = std::string(w[2]);
  } else if (what == "await" && args >= 1) {
    e.kind = Kind::Await;
    // The condition may have several words. They are joined again with single spaces, so the game
    // sees the same text however the line was spaced.
    for (size_t i = 2; i < w.size(); i++) e.path += (i > 2 ? " " : "") + std::string(w[i]);
  } else if (what == "quit" && args == 0) {
    e.kind = Kind::Quit;
  } else {
    return false;
  }
  replayEvents.push_back(e);
  return true;
}

void Send(uint32_t message, uint64_t wparam, int64_t lparam) {
  Msg m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  WIN_DispatchMessage(m);
}

// Turns one event into a window message. When a target cannot be found the event is logged and
// dropped, not tried again: the pointer stays where it was, and a button event after it lands on
// the old position.
void Dispatch(const Event& e) {
  switch (e.kind) {
    case Kind::Move:
      replayPointerX = (int32_t)e.x;
      replayPointerY = (int32_t)e.y;
      Send(MSG_MOUSEMOVE, 0, MSG_MakePos(replayPointerX, replayPointerY));
      break;
    case Kind::Cell:
    case Kind::Glide:
    case Kind::Point: {
      float x = e.x, y = e.y, z = e.z;
      if (e.kind == Kind::Cell) {
        if (!replayEntries.cellToPoint ||
            !replayEntries.cellToPoint((int32_t)e.x, (int32_t)e.y, (int32_t)e.z, &x, &y, &z)) {
          LOG_Write("Replay : frame %d : no block to pick in the cell %g %g %g", (int)e.frame, e.x, e.y, e.z);
          break;
        }
        // Stored before the point is projected, so a cell that turns out not to be in view still
        // becomes the anchor. A glide reads the anchor without moving it: two "glide 1 0 0" in a
        // row aim at the same point.
        replayAnchor[0] = x;
        replayAnchor[1] = y;
        replayAnchor[2] = z;
      } else if (e.kind == Kind::Glide) {
        x = replayAnchor[0] + e.x;
        y = replayAnchor[1] + e.y;
        z = replayAnchor[2] + e.z;
      }
      int32_t px = 0, py = 0;
      if (!replayEntries.worldToPixel || !replayEntries.worldToPixel(x, y, z, &px, &py)) {
        LOG_Write("Replay : frame %d : the point %g %g %g is not in view", (int)e.frame, x, y, z);
        break;
      }
      replayPointerX = px;
      replayPointerY = py;
      Send(MSG_MOUSEMOVE, 0, MSG_MakePos(px, py));
      break;
    }
    case Kind::Over: {
      int32_t px = 0, py = 0;
      if (!replayEntries.elementToPixel || !replayEntries.elementToPixel(e.path.c_str(), &px, &py)) {
        LOG_Write("Replay : frame %d : no element \"%s\" is shown", (int)e.frame, e.path.c_str());
        break;
      }
      replayPointerX = px;
      replayPointerY = py;
      Send(MSG_MOUSEMOVE, 0, MSG_MakePos(px, py));
      break;
    }
    case Kind::Button:
      Send(e.code, 0, MSG_MakePos(replayPointerX, replayPointerY));
      break;
    case Kind::Wheel:
      // The step sits in the high word of wparam. Going through uint16_t keeps the sign from
      // spreading into the upper bits: -120 becomes 0xFF88, and the shift gives 0xFF880000.
      Send(MSG_MOUSEWHEEL, (uint64_t)(uint16_t)(e.x > 0.0f ? 120 : -120) << 16, 0);
      break;
    case Kind::KeyDown:
      Send(MSG_KEYDOWN, e.code, 0);
      break;
    case Kind::KeyUp:
      Send(MSG_KEYUP, e.code, (int64_t)(MSGKEY_UP | MSGKEY_REPEAT));
      break;
    case Kind::Char:
      Send(MSG_CHAR, e.code, 0);
      break;
    // Shot, State and Quit are found later by AfterEvents through ranAt. Await also ends here; its
    // waiting was done in REPLAY_BeforeFrame and it has no message to send.
    default:
      break;   // after the frame
  }
}

// The events of the running frame that come after it, of the given kinds.
template <class F>
void AfterEvents(F&& each) {
  // Walks back from the last event run and stops at the first one from another frame, so the
  // callback sees the frame's events in reverse file order and must filter the kinds itself.
  // Comparing ranAt rather than the written frame keeps this right after an await has shifted the
  // script.
  for (size_t i = replayNext; i-- > 0;) {
    const Event& e = replayEvents[i];
    if (e.ranAt != replayFrame) break;
    each(e);
  }
}

}  // namespace

// The entries are copied and survive REPLAY_Reset, so they may be registered before REPLAY_Start,
// which resets everything else.
void REPLAY_SetEntries(const ReplayEntries& entries) { replayEntries = entries; }

// Only fills the list: it neither sorts nor activates a replay, and the first REPLAY_Start after a
// reset clears what was added.
bool REPLAY_AddLine(const char* line) { return line && Parse(line); }

void REPLAY_Reset() {
  replayEvents.clear();
  replayNext = 0;
  replayFrame = 0;
  replayActive = false;
  replayStarted = false;
  replayReadable = true;
  replayFrameMs = 0.0;
  replayShotsOnly = replayFrameShot = false;
  replayShift = replayAwaited = 0;
  replayAnchor[0] = replayAnchor[1] = replayAnchor[2] = 0.0f;
  replayPointerX = replayPointerY = 0;
  MOUSE_SetScriptedPointer(false);
}

int32_t REPLAY_EventCount() { return (int32_t)replayEvents.size(); }

bool REPLAY_Start() {
  if (replayStarted) return replayReadable;
  // Clears replayStarted as well, so the flag has to be set after this call.
  REPLAY_Reset();
  replayStarted = true;
  if (const char* ms = std::getenv("ZEMBROLA_FRAME_MS")) {
    double v = 0.0;
    // A valid time is kept even when no event file is named, which gives an unscripted run fixed
    // frames too.
    if (Number(std::string_view(ms), &v) && v >= 1.0 && v <= 100.0) replayFrameMs = v;
    else LOG_Write("Replay : ZEMBROLA_FRAME_MS=%s is not 1 to 100 ms; frames follow the clock", ms);
  }
  const char* file = std::getenv("ZEMBROLA_REPLAY");
  if (!file || !*file) return true;
  if (const char* draw = std::getenv("ZEMBROLA_REPLAY_DRAW")) replayShotsOnly = std::strcmp(draw, "shots") == 0;
  int32_t size = 0;
  uint8_t* data = FILE_Load(u"", UTF_FromUtf8(file).c_str(), &size);
  if (!data) {
    LOG_Write("Replay : \"%s\" cannot be read; the game runs unscripted", file);
    replayReadable = false;
    return false;
  }
  std::string_view text((const char*)data, (size_t)size);
  int32_t lineNumber = 0;
  while (!text.empty()) {
    lineNumber++;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!Parse(line)) LOG_Write("Replay : line %d is no event and is skipped", (int)lineNumber);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  // The buffer can go now because each event holds its own copy of its text.
  MEM_Free(data, "Replay");
  // Stability keeps file order within a frame, on which sequences such as a move followed by a
  // button press depend.
  std::stable_sort(replayEvents.begin(), replayEvents.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  if (replayFrameMs == 0.0) replayFrameMs = kDefaultFrameMs;
  replayActive = true;
  MOUSE_SetScriptedPointer(true);
  LOG_Write("Replay : %d events from \"%s\", %.3f ms a frame%s", (int)replayEvents.size(), file, replayFrameMs,
            replayShotsOnly ? ", drawn only for its pictures" : "");
  return true;
}

bool REPLAY_Active() { return replayActive; }

double REPLAY_FrameMs() { return replayFrameMs; }

int32_t REPLAY_Frame() { return replayFrame; }

// Frames are counted without a replay as well. The loop runs each event that has come due and
// stops at the first one still ahead or at an await that does not hold yet.
void REPLAY_BeforeFrame() {
  replayFrame++;
  replayFrameShot = false;
  if (!replayActive) return;
  while (replayNext < replayEvents.size() && replayEvents[replayNext].frame + replayShift <= replayFrame) {
    Event& e = replayEvents[replayNext];
    if (e.kind == Kind::Await) {
      // Without a registered entry the condition counts as not met, so the await runs to its
      // limit: 3600 frames, 60 seconds at the default frame time.
      const bool holds = replayEntries.holds && replayEntries.holds(e.path.c_str());
      if (!holds && replayAwaited < kAwaitLimit) {
        // This event and every later one move on a frame.
        replayAwaited++;
        // Example: an await written for frame 10 whose condition first holds in frame 13 is held
        // in 10, 11 and 12. The shift is then 3, and an event written for frame 15 runs in 18.
        replayShift++;
        return;
      }
      if (!holds)
        LOG_Write("Replay : frame %d : gave up waiting for \"%s\"", (int)replayFrame, e.path.c_str());
      // Gives the next await its full limit.
      replayAwaited = 0;
    }
    e.ranAt = replayFrame;
    replayNext++;
    // Has to be known before the frame is drawn, because REPLAY_FrameUnseen uses it to decide
    // whether drawing can be left out.
    if (e.kind == Kind::Shot) replayFrameShot = true;
    Dispatch(e);
  }
}

void REPLAY_FrameDrawn() {
  if (!replayActive) return;
  AfterEvents([](const Event& e) {
    if (e.kind != Kind::Shot) return;
    if (replayEntries.capture && replayEntries.capture(e.path.c_str())) return;
    LOG_Write("Replay : frame %d : no picture could be written to \"%s\"", (int)replayFrame, e.path.c_str());
  });
}

void REPLAY_AfterFrame() {
  if (!replayActive) return;
  bool quit = false;
  AfterEvents([&](const Event& e) {
    if (e.kind == Kind::Quit) quit = true;
    if (e.kind != Kind::State) return;
    if (replayEntries.writeState && replayEntries.writeState(e.path.c_str())) return;
    LOG_Write("Replay : frame %d : no state could be written to \"%s\"", (int)replayFrame, e.path.c_str());
  });
  // The close waits until the walk is over, so the frame's state files are written wherever the
  // quit stands among them.
  if (!quit) return;
  Msg close;
  close.message = MSG_CLOSE;
  WND_PostMessage(close);
}

bool REPLAY_FrameUnseen() { return replayActive && replayShotsOnly && !replayFrameShot; }

// Judges by the message number alone, which scripted messages share, and does not ask whether a
// replay is active; the caller has to know both. MSG_CLOSE is not listed, so the close posted by
// REPLAY_AfterFrame does not count as input.
bool REPLAY_IsInput(uint32_t message) {
  switch (message) {
    case MSG_KEYDOWN: case MSG_KEYUP: case MSG_SYSKEYDOWN: case MSG_SYSKEYUP: case MSG_CHAR: case MSG_SYSCHAR:
    case MSG_LBUTTONDOWN: case MSG_LBUTTONUP: case MSG_RBUTTONDOWN: case MSG_RBUTTONUP: case MSG_MBUTTONDOWN:
    case MSG_MBUTTONUP: case MSG_MOUSEWHEEL: case MSG_MOUSEMOVE:
    // The system's focus and its window commands come when the display's
    // other windows and its pointer say, not when the script does: another
    // window taking the focus would pause play and let go of the keys the
    // script holds, at a frame no script can know.
    case MSG_KILLFOCUS: case MSG_SETFOCUS: case MSG_ENTERSIZEMOVE: case MSG_SYSCOMMAND:
      return true;
    default:
      return false;
  }
}
