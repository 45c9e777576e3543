// Config.txt and Settings.txt: "#KEY value" settings found anywhere in the
// text, keys without regard to case. Config switches count by presence,
// Settings switches by value. Values that cannot be used are logged and the
// setting keeps what it had.
#include "shell/cfg.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/window.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/token.h"

ConfigRec Config;

namespace {

constexpr const char16_t* kConfigFile = u"Config.txt";
constexpr const char16_t* kSettingsFile = u"Settings.txt";
constexpr int32_t kMaxSize = 16384;     // no display is bigger; larger values are typing errors

bool SystemScreenSize(int32_t* w, int32_t* h) {
  WND_GetDesktopSize(w, h);
  return *w > 0 && *h > 0;
}
CFG_ScreenSizeFn g_screenSize = SystemScreenSize;

// The first word "#key" (any case); value becomes the word after it ("" when none).
bool FindKey(char* text, const char* key, std::string* value) {
  if (!PARSE_FindKey(text, key)) return false;
  const char* word = PARSE_Word();
  *value = word ? word : "";
  return true;
}

// A printable form of a value for the log.
std::string Shown(const std::string& value) {
  std::string s;
  for (char c : value) {
    if (s.size() >= 32) {
      s += "...";
      break;
    }
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

void Ignored(const char* file, const char* key, const std::string& value, const char* why) {
  LOG_Write("%s : #%s \"%s\" ignored (%s)", file, key, Shown(value).c_str(), why);
}

bool ParseInt(const std::string& value, int32_t* out) {
  const char* b = value.data();
  const char* e = b + value.size();
  if (b < e && *b == '+') b++;
  int32_t v = 0;
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  *out = v;
  return true;
}

// XOFFSET and YOFFSET move the window from where it is placed; beyond any
// display they are cut to CFG_MAX_OFFSET, which keeps the placement sums in range.
void ReadOffset(char* t, const char* file, const char* key, int32_t* setting) {
  std::string value;
  if (!FindKey(t, key, &value)) return;
  int32_t v;
  if (!ParseInt(value, &v)) {
    Ignored(file, key, value, "not a number");
    return;
  }
  const int32_t cut = CFG_ClampOffset(v);
  if (cut != v) LOG_Write("%s : #%s %d taken as %d", file, key, (int)v, (int)cut);
  *setting = cut;
}

// WIDTH and HEIGHT: a window smaller than 320 x 200 is unusable (the mouse
// divides by the size), so such values keep the size in force.
void ReadSize(char* t, const char* file) {
  struct { const char* key; int32_t* setting; int32_t minimum; } sizes[] = {
      {"WIDTH", &Config.width, CFG_MIN_WIDTH},
      {"HEIGHT", &Config.height, CFG_MIN_HEIGHT},
  };
  for (auto& s : sizes) {
    std::string value;
    if (!FindKey(t, s.key, &value)) continue;
    int32_t v;
    if (!ParseInt(value, &v)) Ignored(file, s.key, value, "not a number");
    else if (v < s.minimum) Ignored(file, s.key, value, "too small");
    else if (v > kMaxSize) Ignored(file, s.key, value, "too big");
    else *s.setting = v;
  }
}

// A settings file that is there but cannot be loaded (a folder, a FIFO, no
// permission) is passed over, with a line saying so.
uint8_t* LoadSettingsFile(const char16_t* folder, const char16_t* name, const char* shown) {
  int32_t size = 0;
  uint8_t* block = FILE_Load(folder, name, &size);
  if (!block && FILE_IsPresent(folder, name)) LOG_Write("%s cannot be read as a file; it is ignored", shown);
  return block;
}

}  // namespace

void CFG_SetScreenSizeQuery(CFG_ScreenSizeFn query) { g_screenSize = query ? query : SystemScreenSize; }

int32_t CFG_ClampOffset(int32_t offset) {
  return offset < -CFG_MAX_OFFSET ? -CFG_MAX_OFFSET : offset > CFG_MAX_OFFSET ? CFG_MAX_OFFSET : offset;
}

void CFG_ReadConfig() {
  uint8_t* block = LoadSettingsFile(SYS_InstallPath, kConfigFile, "Config.txt");
  if (!block) return;
  char* t = (char*)block;   // NUL-terminated by the loader
  const char* file = "Config.txt";
  std::string value;

  ReadSize(t, file);
  struct { const char* key; uint8_t* setting; } switches[] = {
      {"WINDOWED", &Config.windowed}, {"TESTFORHOLES", &Config.testForHoles}, {"MUTE", &Config.mute},
      {"NOSOUND", &Config.noSound},   {"LOGMEM", &Config.logMemory},
  };
  for (auto& s : switches)
    if (FindKey(t, s.key, &value)) *s.setting = 1;   // presence alone; the value does not count
  ReadOffset(t, file, "XOFFSET", &Config.xOffset);
  ReadOffset(t, file, "YOFFSET", &Config.yOffset);

  if (Config.width == 1024 && Config.height == 768) {
    int32_t sw = 0, sh = 0;
    if (g_screenSize(&sw, &sh) && (sw < 1024 || sh < 768)) {
      Config.width = CFG_DEFAULT_WIDTH;
      Config.height = CFG_DEFAULT_HEIGHT;
    }
  }
  MEM_LogMem = Config.logMemory;
  AppState.xOffset = Config.xOffset;
  AppState.yOffset = Config.yOffset;
  PARSE_End();   // the reader must not point into the freed text
  MEM_Free(block, "CFG_ReadConfig");
}

bool CFG_ReadSettings() {
  uint8_t* block = LoadSettingsFile(SYS_DataPath, kSettingsFile, "Settings.txt");
  if (!block) return false;
  char* t = (char*)block;
  const char* file = "Settings.txt";

  std::string value;
  if (FindKey(t, "WINDOWED", &value)) {
    int32_t v;
    if (ParseInt(value, &v)) Config.windowed = v != 0 ? 1 : 0;
    else Ignored(file, "WINDOWED", value, "not a number");
  }
  ReadSize(t, file);
  PARSE_End();
  MEM_Free(block, "CFG_ReadSettings");
  return true;
}

void CFG_WriteSettings() {
  char text[128];
  int n = snprintf(text, sizeof(text), "#WINDOWED(%d)\n#WIDTH(%d)\n#HEIGHT(%d)\n", (int)Config.windowed,
                   (int)Config.width, (int)Config.height);
  if (n <= 0 || n >= (int)sizeof(text) || !FILE_Save(SYS_DataPath, kSettingsFile, text, n))
    ERR_Fatal("Unable To Save Settings : ST1");
}
