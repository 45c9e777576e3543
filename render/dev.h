// The graphics device: creation, windowed and full-screen modes, loss and
// reset, window placement, and the per-frame viewport, clear and present.
// Everything that draws uses the device kept here (DEV_Device).
#pragma once
#include <cstdint>

#include "platform/gfx.h"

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
bool DEV_Reset(const char* from);  // false when the device refused (the fatal report has run)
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
bool DEV_BeginScene();             // the device's BeginScene; false without a device or on failure
void DEV_EndScene();
void DEV_ReleaseBuffers();         // default-pool objects of the effects and the meshes, before a reset
void DEV_PlaceWindow(bool centre);
void DEV_FitMode(int32_t desktopWidth, int32_t desktopHeight);
void DEV_LogCaps(const GfxCaps& caps);
bool DEV_CaptureStub();            // does nothing, gives true
