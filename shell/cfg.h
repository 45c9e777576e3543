// Settings of Config.txt (install folder, read only) and Settings.txt (data
// folder, rewritten when the display mode changes). Settings.txt wins.
#pragma once
#include <cstdint>

constexpr int32_t CFG_DEFAULT_WIDTH = 800;
constexpr int32_t CFG_DEFAULT_HEIGHT = 600;
constexpr int32_t CFG_MIN_WIDTH = 320;    // smaller sizes are refused and the defaults kept
constexpr int32_t CFG_MIN_HEIGHT = 200;
constexpr int32_t CFG_MAX_OFFSET = 16384;  // XOFFSET and YOFFSET beyond any display are cut to this

struct ConfigRec {
  int32_t width = CFG_DEFAULT_WIDTH;
  int32_t height = CFG_DEFAULT_HEIGHT;
  uint8_t windowed = 0;       // 0: full screen
  uint8_t testForHoles = 0;
  uint8_t mute = 0;
  uint8_t noSound = 0;        // set: all sound disabled
  int32_t xOffset = 0, yOffset = 0;
  uint8_t logMemory = 0;
};
extern ConfigRec Config;

void CFG_ReadConfig();      // Config.txt from the install folder when present
bool CFG_ReadSettings();    // false when Settings.txt is absent
void CFG_WriteSettings();   // windowed, width and height; a failed save is fatal

// An XOFFSET or YOFFSET value cut to +-CFG_MAX_OFFSET.
int32_t CFG_ClampOffset(int32_t offset);

// The desktop size used by the 1024 x 768 check of Config.txt; tests replace it.
typedef bool (*CFG_ScreenSizeFn)(int32_t* width, int32_t* height);
void CFG_SetScreenSizeQuery(CFG_ScreenSizeFn query);   // none restores the system's
