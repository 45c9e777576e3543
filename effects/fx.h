// Screen effects drawn over the world: coloured flashes, the letterbox, the
// fade to and from black that game-mode changes use, darkening layers and
// glare sprites. Also the effects' start-up and level-start resets. The
// frame draws flashes and the screen effects after the screens of the game
// mode; game code starts them.
#pragma once
#include <cstdint>

#include "render/mtl.h"
#include "render/vec.h"

class GfxVertexBuffer;   // platform/gfx.h

constexpr int32_t FX_FLASHES = 8;
constexpr int32_t FX_DEVICE_OBJECTS = 2;
constexpr float   FX_SCREEN_DEPTH = 0.0003f;     // flashes and fades
constexpr float   FX_LETTERBOX_DEPTH = 0.0002f;
constexpr float   FX_LETTERBOX_FULL = 0.5f;      // the letterbox's level when open

// Indices of the flash table.
enum : int32_t {
  FX_FLASH_BIGBOMB_A = 0, FX_FLASH_BIGBOMB_B = 1, FX_FLASH_RED = 2, FX_FLASH_GREEN = 3,
  FX_FLASH_BLUE = 4, FX_FLASH_PURPLE = 5, FX_FLASH_YELLOW = 6, FX_FLASH_WHITE = 7,
};

struct Flash {
  const char* name;
  float   red, green, blue;
  float   duration, fadeTime;   // seconds; duration 0: counted in frames
  int32_t frameCount, fadeFrames;
  float   timer;                // seconds left, 0 when idle
  int32_t counter;              // frames left, 0 when idle
};
extern Flash FxFlashes[FX_FLASHES];
// The summed flash colour of the last frame that had a flash (red, green,
// blue, each at most 1); the room lights read it.
extern float FxFlashSum[3];

struct FxLetterboxRec {
  uint8_t on;      // set by the script's letterbox command, read by its condition
  float   level;   // 0 closed .. 0.5 open
};
extern FxLetterboxRec FxLetterbox;

// The fade: brightness from start to end (1 clear, 0 black) over duration
// seconds, eased. The darkness stays when a fade ends.
struct FxFadeRec {
  float start, end, duration, elapsed;
  float darkness;   // 0 clear .. 1 black
};
extern FxFadeRec FxFade;

// Device objects of the effects, released before every device reset.
extern GfxVertexBuffer* FxDeviceObjects[FX_DEVICE_OBJECTS];

/*---- start-up and resets ----*/

void FX_Init();                  // game start: cloth, water shading and streamer tables
void FX_InitHud();               // game start: the HUD's start-up (HUD_Init)
// Every level start: letterbox, streamers, flashes, device objects, cloth.
// A running fade is kept: the mode change that started the level fades in.
void FX_ResetAll();
void FX_ReleaseDeviceObjects();  // also before a device reset
// The material when it is a world-quad material, else none.
MRM_QuadPNCT* FX_GetQuadMaterial(int32_t index);

/*---- flashes ----*/

void    FX_ResetFlashes();           // every flash idle, sums 0
void    FX_Flash(int32_t index);     // starts (or restarts) a flash; others ignored
int32_t FX_FindFlash(const char* name);   // exact; -1 when absent
// Once a frame in the screen phase, on the scaled frame seconds (a paused
// game holds its flashes): sums the running flashes and adds them to the screen.
void    FX_DrawFlashes();

/*---- glare ----*/

// Queues a glare sprite of frame 0..3 of the glare material's 2x2 atlas:
// size is its world radius, offset moves it along the view direction.
void FX_DrawGlare(const Vector& position, int32_t frame, float red, float green, float blue, float size,
                  float offset);

/*---- letterbox and fade (on the smoothed frame seconds) ----*/

void FX_ResetScreen();                  // letterbox closed, fade stopped and clear
void FX_SetLetterbox(bool on);
void FX_DrawLetterbox();
void FX_StartFade(float start, float end, float seconds);
bool FX_FadeComplete();                 // darkness above 0.99
void FX_DrawFade();
// A full-screen darkening quad at once: 0.5 halves the brightness, 0.999
// and more is opaque black.
void FX_DrawFadeLevel(float darkness, float depth);
void FX_DrawScreenEffects();            // letterbox, then fade
