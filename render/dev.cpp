// The one graphics device: DEV_Init and DEV_Begin at start-up, the reset
// cycle for mode changes and lost devices, window placement, and the
// viewport, clear and present calls around each frame's drawing.
#include "render/dev.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/fx.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/cur.h"
#include "shell/err.h"
#include "shell/log.h"
#include "shell/mouse.h"
#include "sound/snd.h"


// Creates a single Direct3D device and keeps it usable through mode changes and loss. DEV_Init
// makes a small windowed device, and DEV_Begin then resets it into the mode held in Config. Later
// mode changes and recoveries go through DEV_Reset, which acts at once outside a scene and
// otherwise leaves a name for DEV_EndScene to act on. A frame is expected to ask TestRestore
// first, then draw between DEV_BeginScene and DEV_EndScene, then present. Config, AppState and
// DEV_Device are the shared state, and a null DEV_Device turns the device calls here into no-ops.
GfxSystem*     DEV_System = nullptr;
GfxDevice*     DEV_Device = nullptr;
GfxDisplayMode DEV_DesktopMode = {};
char           DEV_AdapterName[DEV_ADAPTER_NAME_SIZE] = "No Card Found";
uint8_t        DEV_FlashClear = 0;
uint8_t        DEV_DeviceLost = 0;
// Last state that TestRestore logged, kept so that a device lost for many frames writes one log
// line instead of one per frame.
int32_t        DEV_CooperativeState = DEV_COOP_USABLE;
GfxViewport    DEV_Viewport = {0, 0, (uint32_t)CFG_DEFAULT_WIDTH, (uint32_t)CFG_DEFAULT_HEIGHT, 0.0f, 1.0f};

// Size of the device DEV_Init makes, whatever Config asks for; the chosen size arrives with the
// first reset.
static constexpr uint32_t DEV_FIRST_WIDTH = 640, DEV_FIRST_HEIGHT = 480;

// A scene is open between DEV_BeginScene and DEV_EndScene; a reset asked
// for inside it waits for its end, under the name of its caller.
static bool DEV_InScene = false;
// The text doubles as the flag: a non-empty name means a reset is waiting. A second request in the
// same scene overwrites the name, so one reset serves both.
static char DEV_PendingReset[128] = "";

/*---- creation ----*/

// The projection code hands its matrices to the device through this.
static void DEV_ViewTransform(ViewTransformId which, const Matrix& m) {
  if (!DEV_Device) return;
  // Any id other than world or view is sent as the projection, so a new transform id needs its own
  // case here.
  const GfxTransformType type = which == VIEW_TS_WORLD ? GFXTS_WORLD
                              : which == VIEW_TS_VIEW  ? GFXTS_VIEW
                                                       : GFXTS_PROJECTION;
  DEV_Device->SetTransform(type, &m.m[0][0]);
}

// Every fatal path returns with DEV_Device still null, which the other functions test for. The two
// entries are registered before anything can fail, because the report path may need them during
// this very function; without a device SetToWindowed just shows the cursor.
void DEV_Init() {
  // The shell's report path and mouse read the device through these.
  ERR_SetWindowedEntry(SetToWindowed);
  MOUSE_SetPresentRectEntry(DEV_GetPresentRect);
  DEV_FlashClear = Config.testForHoles;

  DEV_System = GFX_Direct3DCreate(GFX_SDK_VERSION);
  if (!DEV_System) {
    ERR_Fatal("%s requires Microsoft DirectX 8.1 or above.", SYS_ProductName);
    return;
  }

  GfxResult result = DEV_System->GetAdapterDisplayMode(0, &DEV_DesktopMode);
  if (GFX_Failed(result)) {
    ERR_Fatal("DEV_Init : Could read the display mode.(%s)", ERR_DXText(result));
    return;
  }
  LOG_NewLine();
  LOG_Write("Desktop : %d/%d/%d (Refresh %d)", (int)DEV_DesktopMode.width, (int)DEV_DesktopMode.height,
            (int)DEV_DesktopMode.format, (int)DEV_DesktopMode.refreshRate);

  GfxAdapterIdentifier id;
  result = DEV_System->GetAdapterIdentifier(0, GFX_ENUM_NO_WHQL_LEVEL, &id);
  if (GFX_Failed(result)) {
    ERR_Fatal("DEV_Init : Could not get the adpater info.(%s)", ERR_DXText(result));
    return;
  }
  // Both strings are fixed arrays filled from outside, so an end is forced before they are printed
  // with %s.
  id.description[sizeof id.description - 1] = 0;
  id.driver[sizeof id.driver - 1] = 0;
  // An empty description leaves the "No Card Found" text in place.
  if (id.description[0]) {
    std::snprintf(DEV_AdapterName, sizeof DEV_AdapterName, "%s", id.description);
    // The error report's copy is shorter; it keeps what fits.
    std::snprintf(SYS_CardName, sizeof SYS_CardName, "%.*s", (int)sizeof SYS_CardName - 1, DEV_AdapterName);
  }
  LOG_Write("Testing Device : '%s'", DEV_AdapterName);
  LOG_Write("Driver : '%s'", id.driver);

  GfxPresentParameters pp;
  pp.backBufferWidth = DEV_FIRST_WIDTH;
  pp.backBufferHeight = DEV_FIRST_HEIGHT;
  // A windowed Direct3D 8 device has to use the desktop's own format, so the format comes from the
  // mode read above. The copying swap effect likewise allows exactly one back buffer.
  pp.backBufferFormat = DEV_DesktopMode.format;
  pp.backBufferCount = 1;
  pp.multiSampleType = 0;
  pp.swapEffect = GFX_SWAP_COPY_VSYNC;
  pp.window = AppState.window;
  pp.windowed = 1;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = GFXFMT_D16;
  pp.flags = GFX_PRESENTFLAG_LOCKABLE_BACKBUFFER;
  pp.fullScreenRefreshRate = 0;
  pp.presentationInterval = 0;
  result = DEV_System->CreateDevice(0, GFX_DEVTYPE_HAL, AppState.window, GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                    &DEV_Device);
  if (GFX_Failed(result) || !DEV_Device) {
    // A failed creation must leave null here, since that is what the guards elsewhere test.
    DEV_Device = nullptr;
    ERR_Fatal("Could not create the DirectX device. (%s)", ERR_DXText(result));
    return;
  }

  GfxCaps caps;
  result = DEV_Device->GetDeviceCaps(&caps);
  // Missing caps are only logged: they are written to the log and decide nothing here.
  if (GFX_Failed(result)) LOG_Write("DEV_Init : Could not read device caps.(%s)", ERR_DXText(result));
  else DEV_LogCaps(caps);

  // From here on the projection code reaches the device. The state cache is then marked unknown,
  // so the first value sent for each state really goes out.
  VIEW_SetTransformSink(DEV_ViewTransform);
  DEV_ResetStateCache();
  QUAD_InitRHW();
}

void DEV_LogCaps(const GfxCaps& c) {
  LOG_NewLine();
  LOG_Write("Logging Device Capabilities :");
  // Values are logged as signed numbers, so a mask or limit with its top bit set shows as
  // negative: 0xFFFFFFFF appears as -1.
  auto i = [](const char* name, uint32_t v) { LOG_Write("  - %s (%d)", name, (int)v); };
  auto f = [](const char* name, float v) { LOG_Write("  - %s (%f)", name, (double)v); };
  i("DeviceType", c.deviceType);
  i("AdapterOrdinal", c.adapterOrdinal);
  LOG_Write("  - Caps 1(%d) 2(%d) 3(%d)", (int)c.caps, (int)c.caps2, (int)c.caps3);
  i("PresentationIntervals", c.presentationIntervals);
  i("CursorCaps", c.cursorCaps);
  i("DevCaps", c.devCaps);
  i("PrimitiveMiscCaps", c.primitiveMiscCaps);
  i("RasterCaps", c.rasterCaps);
  i("ZCmpCaps", c.zCmpCaps);
  i("SrcBlendCaps", c.srcBlendCaps);
  i("DestBlendCaps", c.destBlendCaps);
  i("AlphaCmpCaps", c.alphaCmpCaps);
  i("ShadeCaps", c.shadeCaps);
  i("TextureCaps", c.textureCaps);
  i("TextureFilterCaps", c.textureFilterCaps);
  i("CubeTextureFilterCaps", c.cubeTextureFilterCaps);
  i("VolumeTextureFilterCaps", c.volumeTextureFilterCaps);
  i("TextureAddressCaps", c.textureAddressCaps);
  i("VolumeTextureAddressCaps", c.volumeTextureAddressCaps);
  i("LineCaps", c.lineCaps);
  i("MaxTextureWidth", c.maxTextureWidth);
  i("MaxTextureHeight", c.maxTextureHeight);
  i("MaxVolumeExtent", c.maxVolumeExtent);
  i("MaxTextureRepeat", c.maxTextureRepeat);
  i("MaxTextureAspectRatio", c.maxTextureAspectRatio);
  i("MaxAnisotropy", c.maxAnisotropy);
  f("MaxVertexW", c.maxVertexW);
  f("GuardBandLeft", c.guardBandLeft);
  f("GuardBandTop", c.guardBandTop);
  f("GuardBandRight", c.guardBandRight);
  f("GuardBandBottom", c.guardBandBottom);
  i("StencilCaps", c.stencilCaps);
  i("FVFCaps", c.fvfCaps);
  i("TextureOpCaps", c.textureOpCaps);
  i("MaxTextureBlendStages", c.maxTextureBlendStages);
  i("MaxSimultaneousTextures", c.maxSimultaneousTextures);
  i("VertexProcessingCaps", c.vertexProcessingCaps);
  i("MaxActiveLights", c.maxActiveLights);
  i("MaxUserClipPlanes", c.maxUserClipPlanes);
  i("MaxVertexBlendMatrices", c.maxVertexBlendMatrices);
  i("MaxVertexBlendMatrixIndex", c.maxVertexBlendMatrixIndex);
  f("MaxPointSize", c.maxPointSize);
  i("MaxPrimitiveCount", c.maxPrimitiveCount);
  i("MaxVertexIndex", c.maxVertexIndex);
  i("MaxStreams", c.maxStreams);
  i("MaxStreamStride", c.maxStreamStride);
  i("VertexShaderVersion", c.vertexShaderVersion);
  i("MaxVertexShaderConst", c.maxVertexShaderConst);
  i("PixelShaderVersion", c.pixelShaderVersion);
  f("MaxPixelShaderValue", c.maxPixelShaderValue);
  LOG_NewLine();
}

/*---- modes and resets ----*/

void DEV_Begin() {
  if (!DEV_Device) return;
  if (Config.windowed) {
    DEV_Reset("DEV_Begin : Windowed");
    return;
  }
  // The windowed reset runs DEV_FitMode, which may shrink Config's size, so the chosen size is
  // saved and put back. With 1024x768 chosen on a 1024x768 desktop, the first reset cuts it to
  // 800x600 and the second still goes full screen at 1024x768.
  const int32_t width = Config.width, height = Config.height;
  Config.windowed = 1;
  DEV_Reset("DEV_Begin : FullScreen (W)");
  Config.width = width;
  Config.height = height;
  Config.windowed = 0;
  DEV_Reset("DEV_Begin : FullScreen (F)");
}

// Steps 1 to 4 of every reset: the device-ready flags cleared, the mode
// fitted, the sound told, the timer warming up again.
static void DEV_ResetStart() {
  // Both flags stay clear until DEV_ResetDevice finishes. For a reset asked for inside a scene,
  // that means until the scene has ended.
  AppState.active = 0;
  AppState.renderEnabled = 0;
  // Fits against the desktop mode read at start-up, and before the back buffer size is taken from
  // Config.
  DEV_FitMode((int32_t)DEV_DesktopMode.width, (int32_t)DEV_DesktopMode.height);
  SND_Update();
  TIME_ResetWarmup();
}

// The reset itself, outside a scene.
static bool DEV_ResetDevice(const char* from) {
  DEV_ResetStart();
  // Must come before Reset: Direct3D refuses to reset while default-pool objects are alive.
  DEV_ReleaseBuffers();

  GfxPresentParameters pp;
  pp.backBufferWidth = (uint32_t)Config.width;
  pp.backBufferHeight = (uint32_t)Config.height;
  pp.backBufferFormat = DEV_DesktopMode.format;
  pp.window = AppState.window;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = GFXFMT_D16;
  pp.flags = GFX_PRESENTFLAG_LOCKABLE_BACKBUFFER;
  if (Config.windowed) {
    pp.backBufferCount = 1;
    pp.swapEffect = GFX_SWAP_COPY_VSYNC;
    pp.windowed = 1;
  } else {
    pp.backBufferCount = 0;
    pp.swapEffect = GFX_SWAP_FLIP;
    pp.windowed = 0;
    pp.fullScreenRefreshRate = 0;
    pp.presentationInterval = 0;
  }

  const GfxResult result = DEV_Device->Reset(&pp);
  if (GFX_Failed(result)) {
    if (!AppState.quit) {
      ERR_Fatal("DEV_Reset (from %s) : Could not reset the DirectX device. (%s)", from, ERR_DXText(result));
      return false;
    }
    LOG_Write("DEV_Reset (from %s) : Could not reset the DirectX device. (%s)", from, ERR_DXText(result));
  }

  // The reset put the device back to its defaults, so cached values no longer describe it. Without
  // this, a setter given an equal value would skip a send the device needs.
  DEV_ResetStateCache();
  MTL_ClearAll();
  DEV_PlaceWindow(true);
  MOUSE_Reset();
  // Set last, once the window and mouse match the new mode.
  AppState.active = 1;
  AppState.renderEnabled = 1;
  return true;
}

bool DEV_Reset(const char* from) {
  if (!DEV_Device) return false;
  // Outside a scene nothing waits, and the result is the device's own answer; the deferred path
  // below returns true before the device has been asked.
  if (!DEV_InScene) return DEV_ResetDevice(from);
  // Page code resets in the middle of a frame (the options page). The device
  // resets once the scene has ended; what callers rely on holds from now on:
  // the new size, the fitted mode, the mouse reset and no queued geometry.
  DEV_ResetStart();
  DEV_ResetStateCache();
  MTL_ClearAll();
  MOUSE_Reset();
  std::snprintf(DEV_PendingReset, sizeof DEV_PendingReset, "%s", from ? from : "");
  LOG_Write("DEV_Reset (from %s) : at the end of the frame", DEV_PendingReset);
  return true;
}

void DEV_FitMode(int32_t dw, int32_t dh) {
  // Full-screen sizes are taken as they are, and so is any size when the desktop is reported
  // smaller than 320x200.
  if (!Config.windowed || dw < 320 || dh < 200) return;
  // A desktop of at least 800x600 gets no smaller window: 640x480 on 1920x1080 becomes 800x600.
  if (dw >= 800 && dh >= 600 && (Config.width < 800 || Config.height < 600)) {
    Config.width = 800;
    Config.height = 600;
  }
  // The window must be strictly smaller than the desktop both ways. 1024x768 on a 1024x768 desktop
  // fails and drops to 800x600, while on 1280x1024 it stays.
  if (Config.width <= dw && Config.height <= dh && Config.width != dw && Config.height != dh) return;
  Config.width = 800;
  Config.height = 600;
  // Each fallback may equal the desktop, unlike the test above. On a 640x480 desktop, 800x600 is
  // too large and 640x480 is kept.
  if (dw >= 800 && dh >= 600) return;
  Config.width = 640;
  Config.height = 480;
  if (dw >= 640 && dh >= 480) return;
  Config.width = 320;
  Config.height = 200;
}

void DEV_PlaceWindow(bool centre) {
  PlatformWindow* window = AppState.window;
  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  // Offsets beyond any display would overflow the sums below.
  const int32_t xOffset = CFG_ClampOffset(Config.xOffset), yOffset = CFG_ClampOffset(Config.yOffset);
  if (Config.windowed) {
    if (centre) {
      // An 800x600 window on a 1280x1024 desktop with no offsets lands at 640 - 400 = 240 and 512
      // - 300 = 212. Without centre the last client position is used again.
      AppState.clientX = dw / 2 - Config.width / 2 + xOffset;
      AppState.clientY = dh / 2 - Config.height / 2 + yOffset;
    }
    WND_SetStyle(window, WND_STYLE_CAPTION);
    WND_SetClientSize(window, Config.width, Config.height);
    WND_SetClientPos(window, AppState.clientX, AppState.clientY);
    WND_Show(window);
    MOUSE_WarpPointer(Config.width / 2, Config.height / 2);
  } else {
    // The window is not moved: the full-screen device covers the display.
    WND_SetStyle(window, WND_STYLE_POPUP);
    AppState.clientX = dw - Config.width + xOffset;
    AppState.clientY = yOffset;
    WND_Show(window);
    // The display is covered, the back buffer centred in it.
    int ww = 0, wh = 0;
    if (INPUT_GetWindowSize(&ww, &wh)) MOUSE_WarpPointer(ww / 2, wh / 2);
  }
  // The cursor image goes; the next mouse update sets it again.
  CUR_Set(nullptr);
}

bool TestRestore() {
  // Assumed lost until the test at the end proves otherwise, so every early return leaves the flag
  // set.
  DEV_DeviceLost = 1;
  if (!DEV_Device) return false;
  const GfxResult result = DEV_Device->TestCooperativeLevel();
  if (result == GFXERR_DEVICELOST) {
    if (DEV_CooperativeState != DEV_COOP_LOST) {
      LOG_Write("TestCooperativeLevel = D3DERR_DEVICELOST");
      DEV_CooperativeState = DEV_COOP_LOST;
    }
    return false;
  }
  if (result == GFXERR_DEVICENOTRESET) {
    if (DEV_CooperativeState != DEV_COOP_NOTRESET) {
      LOG_Write("TestCooperativeLevel = D3DERR_DEVICENOTRESET");
      DEV_CooperativeState = DEV_COOP_NOTRESET;
    }
    // The reset is made here but the frame is still given up; the next call tests again and clears
    // the flag if the device is usable.
    DEV_Reset("TestRestore : Device Not Reset");
    return false;
  }
  if (GFX_Failed(result)) return false;
  if (DEV_CooperativeState != DEV_COOP_USABLE) {
    LOG_Write("TestCooperativeLevel = S_OK");
    DEV_CooperativeState = DEV_COOP_USABLE;
  }
  DEV_DeviceLost = 0;
  return true;
}

void SetToWindowed() {
  if (DEV_Device && !Config.windowed) {
    // Changed before the reset, which reads it to choose the mode. Called inside a scene, the
    // switch itself waits for DEV_EndScene.
    Config.windowed = 1;
    DEV_Reset("SetToWindowed");
  }
  CUR_Show(true);
}

void DEV_SetInactive() {
  AppState.active = 0;
  AppState.renderEnabled = 0;
}

bool DEV_IsLost() { return DEV_DeviceLost != 0; }

void DEV_GetPresentRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  *x = *y = *width = *height = 0;
  // The four pointers are written without a test, so none may be null.
  if (DEV_Device) DEV_Device->GetPresentRect(x, y, width, height);
}

/*---- the frame ----*/

void DEV_SetViewport(int32_t width, int32_t height) {
  if (width == -1) width = Config.width;
  if (height == -1) height = Config.height;
  // Recorded even without a device, and given to the projection code as well, so that both work
  // from the same rectangle.
  DEV_Viewport = {0, 0, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
  if (DEV_Device) DEV_Device->SetViewport(DEV_Viewport);
  VIEW_SetViewport(0, 0, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f);
}

void DEV_Clear(bool depth, int32_t r, int32_t g, int32_t b) {
  if (!DEV_Device || DEV_DrawingHeld) return;
  // A single -1 is enough to drop the colour, so -1 cannot be used as a colour value.
  if (r == -1 || g == -1 || b == -1) {
    if (depth) DEV_Device->Clear(GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
    return;
  }
  if (DEV_FlashClear) {
    // Holes in the scene flash yellow and magenta every tenth of a second.
    const int64_t tenths = (int64_t)std::trunc((double)FrameTimer.gameClock * 10.0);
    r = 255;
    g = (tenths % 2 == 0) ? 255 : 0;
    b = (tenths % 2 == 0) ? 0 : 255;
  }
  // Only the low byte of each part counts, so 256 becomes 0. Red 255, green 0 and blue 255 pack to
  // 0xFFFF00FF.
  const uint32_t colour = 0xFF000000u | ((uint32_t)(r & 0xFF) << 16) | ((uint32_t)(g & 0xFF) << 8) | (uint32_t)(b & 0xFF);
  DEV_Device->Clear(GFXCLEAR_TARGET | (depth ? (uint32_t)GFXCLEAR_ZBUFFER : 0u), colour, 1.0f, 0);
}

// Scenes do not look at this flag: they still open and close while it is set, and a waiting reset
// still runs.
bool DEV_DrawingHeld = false;

void DEV_Present() {
  if (DEV_Device && !DEV_DrawingHeld) DEV_Device->Present();
}

bool DEV_BeginScene() {
  // A failed BeginScene counts as no scene, so a reset asked for afterwards happens at once.
  DEV_InScene = DEV_Device && !GFX_Failed(DEV_Device->BeginScene());
  return DEV_InScene;
}

void DEV_EndScene() {
  if (DEV_Device) DEV_Device->EndScene();
  // Cleared before the waiting reset, so that a DEV_Reset reached from inside it is not put off to
  // a later scene.
  DEV_InScene = false;
  if (!DEV_PendingReset[0]) return;
  char from[sizeof DEV_PendingReset];
  // The name is copied out and the flag cleared before the reset, so the reset runs once and still
  // has a name to report.
  std::memcpy(from, DEV_PendingReset, sizeof from);
  DEV_PendingReset[0] = 0;
  if (DEV_Device) DEV_ResetDevice(from);
}

// Any new kind of default-pool object has to be released from here too, or the next reset fails.
void DEV_ReleaseBuffers() {
  FX_ReleaseDeviceObjects();
  MESH_ReleaseAll();
}

bool DEV_CaptureStub() { return true; }
