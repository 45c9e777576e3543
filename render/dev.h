// The graphics device: creation, windowed and full-screen modes, loss and
// reset, window placement, and the per-frame viewport, clear and present
// (dev.cpp); and the render-state cache with the switches built on it: blend
// modes, culling, texture addressing and filtering, depth test, four
// world-space lights with attenuation by radius, ambient light, linear fog,
// and the start-of-frame states (state.cpp). Everything that draws uses the
// device kept here (DEV_Device), and all device state goes through these
// setters; an equal value is not sent again, and the unknown marker forces
// the next send.
#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "render/vec.h"

constexpr int DEV_ADAPTER_NAME_SIZE = 512;

// Cooperative states (the last result of the device test).
enum : int32_t { DEV_COOP_USABLE = 0, DEV_COOP_LOST = 1, DEV_COOP_NOTRESET = 2 };

extern GfxSystem*     DEV_System;        // made once by DEV_Init
extern GfxDevice*     DEV_Device;        // the one device; none until DEV_Init succeeds
extern GfxDisplayMode DEV_DesktopMode;   // adapter 0's mode at start-up
extern char           DEV_AdapterName[DEV_ADAPTER_NAME_SIZE];   // "No Card Found" until read
extern uint8_t        DEV_FlashClear;    // TESTFORHOLES of Config.txt, read by DEV_Init
extern uint8_t        DEV_DeviceLost;    // set by every TestRestore until the device tests usable
extern int32_t        DEV_CooperativeState;
extern GfxViewport    DEV_Viewport;      // the viewport last set

// The windowed flag and the screen size (the back buffer's) are Config's
// windowed, width and height (shell/cfg.h).

void DEV_Init();                   // the system object and the device; failures are fatal
void DEV_Begin();                  // the first reset into the chosen mode
// False when the device refused (the fatal report has run). Asked for
// inside a scene, the device resets when DEV_EndScene closes it; the new
// size, the mouse reset and the dropped queues hold at once.
bool DEV_Reset(const char* from);
bool TestRestore();                // true when the device is usable this frame
void SetToWindowed();              // leaves full screen, then shows the cursor
void DEV_SetInactive();            // clears both device-ready flags
bool DEV_IsLost();                 // the device-lost flag (the pump reads it for input focus)
// Where the back buffer sits in the window; all 0 without a device (the
// mouse reads it through the entry DEV_Init registers).
void DEV_GetPresentRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

void DEV_SetViewport(int32_t width, int32_t height);   // -1: the screen's width or height
// Colour (alpha 255, the low bytes of r, g, b) and, with depth, depth 1.0.
// Any of r, g, b -1: no colour (depth only, or nothing).
void DEV_Clear(bool depth, int32_t r, int32_t g, int32_t b);
void DEV_Present();                // the result is ignored; TestRestore finds a lost device
// While set, clears, draws and presents reach no device: the frame is still
// run, queued and laid out whole (a scripted run's frames no one looks at).
extern bool DEV_DrawingHeld;
bool DEV_BeginScene();             // the device's BeginScene; false without a device or on failure
void DEV_EndScene();
void DEV_ReleaseBuffers();         // default-pool objects of the effects and the meshes, before a reset
void DEV_PlaceWindow(bool centre);
void DEV_FitMode(int32_t desktopWidth, int32_t desktopHeight);
void DEV_LogCaps(const GfxCaps& caps);
bool DEV_CaptureStub();            // does nothing, gives true

/*==== the render-state cache ====*/

constexpr uint32_t DEV_UNKNOWN = 0x9E39817Bu;   // a cached value the device may not hold
constexpr int DEV_MAX_LIGHTS = 4;
constexpr float DEV_LIGHT_RANGE = 10000.0f;

// Texture clamp bits of DEV_SetClamp.
enum : int32_t { DEV_CLAMP_U = 1, DEV_CLAMP_V = 2 };

struct StateCacheRec {
  uint32_t renderStates[GFXRS_COUNT];
  uint32_t stageStates[GFX_MAX_STAGES][GFXTSS_COUNT];
  int32_t  stageTextures[GFX_MAX_STAGES];   // texture ids, or DEV_UNKNOWN
  uint32_t vertexFormat;
  uint8_t  lightEnabled[DEV_MAX_LIGHTS];
  const GfxLight* lastLight[DEV_MAX_LIGHTS];
  int32_t  blendMode;                       // DEV_UNKNOWN after a reset
  int32_t  clampBits;
  int32_t  cull;                            // 1 on, 0 off, DEV_UNKNOWN
};
extern StateCacheRec StateCache;

struct LightAttenuation {
  float from, to, att0, att1, att2;
};

extern uint8_t  DEV_LightingWanted;   // read by the materials: lighting only while set
extern uint8_t  DEV_FogWanted;        // likewise fog
extern GfxLight DEV_Lights[DEV_MAX_LIGHTS];

/*---- the cache ----*/

void DEV_SetRenderState(uint32_t state, uint32_t value);
void DEV_SetStageState(uint32_t stage, uint32_t state, uint32_t value);
void DEV_SetFVF(uint32_t vertexFormat);
// Id 0 binds "TEX_FX_WHITE" (looked up by name each time).
void DEV_SetTexture(int32_t textureId, uint32_t stage);
int32_t DEV_GetTexture(uint32_t stage);
// Every cached value unknown, light flags cleared, light records forgotten;
// the blend, clamp and cull caches too, since a reset returns those states
// to the device's defaults.
void DEV_ResetStateCache();
// A texture id got another image (or none): stages caching it send again.
void DEV_ForgetTexture(int32_t textureId);

/*---- switches ----*/

void DEV_SetBlend(int32_t mode);              // modes 0..7 and -1; others are only recorded
int32_t DEV_BlendFromName(const char* word);  // by the word's 7th and 8th characters
void DEV_SetCull(bool on);
bool DEV_IsCulling();                         // unknown counts as on (the device's default)
void DEV_SetClamp(int32_t bits);
int32_t DEV_GetClamp();                       // unknown counts as 0
void DEV_SetLinearFilter(bool on);
bool DEV_IsLinearFilter();                    // unknown counts as off (point, the default)
void DEV_SetZBuffer(bool on);
void DEV_SetDefaultStates();

/*---- lights, ambient and fog ----*/

void DEV_SetLighting(bool on);
void DEV_SetPointLight(const Vector& position, float radius, float dr, float dg, float db, float ar, float ag,
                       float ab, int32_t index, float att0, float att1, float att2);
void DEV_SetDirLight(const Vector& direction, float dr, float dg, float db, float ar, float ag, float ab,
                     int32_t index);
// With a record: sends it when it is not the last one sent for the index (or
// force), then enables the light. With none: disables it if enabled.
void DEV_SetLight(int32_t index, const GfxLight* light, bool force);
void DEV_DisableLight(int32_t index);
void DEV_ForgetLights();
void DEV_AttenuationFromTable(float radius, int32_t index);
void DEV_SetAttenuation(float att0, float att1, float att2, int32_t index);
void DEV_SetAmbient(float r, float g, float b);
void DEV_SetFog(bool on);
void DEV_SetFogRange(float start, float end, float r, float g, float b);
