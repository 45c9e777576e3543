// The entry point and the start-up, frame, level-end and shutdown orders. The order is the design:
// later steps read what earlier ones set up. Steps of modules that are not
// part of the game yet are marked where they belong.
#include "game/game.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/block.h"
#include "board/level.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/services.h"
#include "board/start.h"
#include "effects/cloth.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "effects/pup.h"
#include "effects/streamer.h"
#include "game/harness.h"
#include "game/overlay.h"
#include "game/pack.h"
#include "game/player.h"
#include "game/mode.h"
#include "game/title.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/view.h"
#include "scenery/edit.h"
#include "scenery/hud.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "scenery/sceneryhooks.h"
#include "script/scene.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/code.h"
#include "shell/cur.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/replay.h"
#include "shell/sys.h"
#include "shell/utf.h"
#include "sound/mus.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "ui/loading.h"
#include "ui/options.h"
#include "ui/ske.h"
#include "ui/splash.h"
#include "ui/widget.h"
#include "world/area.h"
#include "world/cam.h"
#include "world/dbgmenu.h"
#include "world/det.h"
#include "world/item.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/save.h"
#include "world/transanim.h"
#include "world/walk.h"
#include "world/worldhooks.h"

namespace {

constexpr const char* REGISTRY_KEY = "Software\\HarrowfenStudio\\Zembrola";

// ZEMBROLA_SCREENSHOT=<file> (with ZEMBROLA_SCREENSHOT_AT=<frame>, default
// 20) writes that frame's back buffer as a PPM image: headless runs check
// what a player would see.
std::string CapturePath;
long CaptureFrame = 20;
long FrameCount = 0;

void GAME_ReadCaptureRequest() {
  const char* path = std::getenv("ZEMBROLA_SCREENSHOT");
  if (!path || !*path) return;
  CapturePath = path;
  if (const char* at = std::getenv("ZEMBROLA_SCREENSHOT_AT")) {
    long n = 0;
    if (std::from_chars(at, at + std::strlen(at), n).ec == std::errc() && n > 0) CaptureFrame = n;
  }
}

void GAME_CaptureIfAsked() {
  if (CapturePath.empty() || FrameCount != CaptureFrame) return;
  if (HARNESS_WritePicture(CapturePath.c_str()))
    LOG_Write("Screenshot : \"%s\"", CapturePath.c_str());
  else
    LOG_Write("Screenshot : could not write \"%s\"", CapturePath.c_str());
}

// The effects the archive holds in one colour and the variants made of
// them: a fresh copy of the base with one particle material swapped.
struct EffectVariant {
  const char* base;
  const char* variant;
  const char* from;
  const char* to;
};
const EffectVariant GAME_EFFECT_VARIANTS[] = {
  {"PFX_GONE_RED", "PFX_GONE_GREEN", "MTL_PFX_RED", "MTL_PFX_GREEN"},
  {"PFX_GONE_RED", "PFX_GONE_BLUE", "MTL_PFX_RED", "MTL_PFX_BLUE"},
  {"PFX_GONE_RED", "PFX_GONE_YELLOW", "MTL_PFX_RED", "MTL_PFX_YELLOW"},
  {"PFX_GONE_RED", "PFX_GONE_PURPLE", "MTL_PFX_RED", "MTL_PFX_PURPLE"},
  {"PFX_FIREWORK01", "PFX_FIREWORK01A", "MTL_PFX_GREEN", "MTL_PFX_RED"},
  {"PFX_FIREWORK01", "PFX_FIREWORK01B", "MTL_PFX_GREEN", "MTL_PFX_BLUE"},
  {"PFX_FIREWORK01", "PFX_FIREWORK01C", "MTL_PFX_GREEN", "MTL_PFX_YELLOW"},
  {"PFX_FIREWORK01", "PFX_FIREWORK01D", "MTL_PFX_GREEN", "MTL_PFX_PURPLE"},
  {"PFX_FIREWORK02", "PFX_FIREWORK02A", "MTL_PFX_GREEN", "MTL_PFX_RED"},
  {"PFX_FIREWORK02", "PFX_FIREWORK02B", "MTL_PFX_GREEN", "MTL_PFX_BLUE"},
  {"PFX_FIREWORK02", "PFX_FIREWORK02C", "MTL_PFX_GREEN", "MTL_PFX_YELLOW"},
  {"PFX_FIREWORK02", "PFX_FIREWORK02D", "MTL_PFX_GREEN", "MTL_PFX_PURPLE"},
  {"PFX_SPRAY_RED", "PFX_SPRAY_GREEN", "MTL_PFX_RED", "MTL_PFX_GREEN"},
  {"PFX_SPRAY_RED", "PFX_SPRAY_BLUE", "MTL_PFX_RED", "MTL_PFX_BLUE"},
  {"PFX_SPRAY_RED", "PFX_SPRAY_YELLOW", "MTL_PFX_RED", "MTL_PFX_YELLOW"},
  {"PFX_SPRAY_RED", "PFX_SPRAY_PURPLE", "MTL_PFX_RED", "MTL_PFX_PURPLE"},
};

bool GAME_CustomPackInPlay() { return PACK_CustomInPlay != 0; }

}  // namespace

void GAME_ReadPackLevel() {
  const LevelPack* pack = PACK_CurrentPack();
  if (const char16_t* path = PACK_CurrentLevelPath())
    LEVEL_Load(path, false, pack && pack->fromFolder ? LevelSource::Player : LevelSource::Game);
  PACK_DeleteTempLevel();
}

void GAME_ReadArcadeLevel() {
  // Arcade levels of the custom folder are the player's files.
  const bool own = PACK_CurrentArcadeLevel()->file.rfind("LEV_", 0) != 0;
  if (const char16_t* path = PACK_ArcadeLevelPath()) LEVEL_Load(path, false, own ? LevelSource::Player : LevelSource::Game);
  PACK_DeleteTempLevel();
}

bool GAME_LoadPresetLevel(const char* title) {
  const char* file = PACK_FindLevelFile("Puzzle", title);
  const char16_t* path = file ? PACK_ResolveLevelPath(file) : nullptr;
  const bool read = path && LEVEL_Load(path, true, LevelSource::Game);
  PACK_DeleteTempLevel();
  return read;
}

void GAME_OnLedChunk() {
  // The lists are copied into the catalogue; the kept item goes.
  LmoItem& item = LmoCurrentItem;
  PACK_ReadListChunk(item.cid, item.data, item.size);
  if (item.data) MEM_Free(item.data, item.cid);
  item.data = nullptr;
}

void GAME_OnPfxChunk() {
  // The effect keeps a copy of what it needs; the kept item goes.
  LmoItem& item = LmoCurrentItem;
  PFX_Register(item.cid, item.data, item.size);
  if (item.data) MEM_Free(item.data, item.cid);
  item.data = nullptr;
}

void GAME_MakeEffectVariants() {
  for (const EffectVariant& v : GAME_EFFECT_VARIANTS) {
    PFX_LoadVariant(v.base, v.variant);
    PFX_SwapMaterial(PFX_Find(v.variant), MTL_Find(v.from), MTL_Find(v.to));
  }
}

static void (*StartMark)(GameStartStep step) = nullptr;

void GAME_SetStartMark(void (*mark)(GameStartStep step)) { StartMark = mark; }

static void Mark(GameStartStep step) {
  if (StartMark) StartMark(step);
}

int WinMain(void* instance) {
  APP_SetGameEntry(GAME_LoopCall);
  // Nobody answers a box in a scripted run: they are logged and answered.
  if (APP_IsScripted()) ERR_SetUnattended(true);
  // Video comes first: the settings read the desktop size and message boxes
  // must work before the window exists. Without a display nothing could be
  // seen: say so where the game was started, and stop.
  if (!WND_InitSystem()) {
    std::fprintf(stderr, "%s: no display could be opened (%s)\n", SYS_ProductName, WND_LastError());
    return 0;
  }
  REG_Init(REGISTRY_KEY);
  if (!SYS_InitPaths()) return 0;
  OPTIONS_ClearOpen();
  Mark(GAME_START_VIDEO);
  if (!WIN_CreateWindow(instance)) return 0;
  Mark(GAME_START_WINDOW);
  GAME_InitSystems();
  if (AppState.quit) return 0;
  Mark(GAME_START_SYSTEMS);
  GAME_Start();
  if (AppState.quit) return 0;
  AppState.accelerators = WND_LoadAccelerators(WND_ACCEL_GAME);
  const int result = WIN_MainLoop();
  PLAYER_Save(nullptr);
  GAME_Shutdown();
  return result;
}

static void (*game_frameMark)(GameFramePart part);

void GAME_SetFrameMark(void (*mark)(GameFramePart part)) { game_frameMark = mark; }

void GAME_MarkFramePart(GameFramePart part) {
  if (game_frameMark) game_frameMark(part);
}

bool GAME_LoopCall(int32_t call) {
  switch (call) {
    case APP_CALL_FRAME:
      SND_Update();
      GAME_MarkFramePart(GAME_PART_SOUND);
      if (!TestRestore()) return false;
      GAME_Frame();
      return true;
    case APP_CALL_SOUND:
      SND_Update();
      return false;
    case APP_CALL_MAXIMISE:
      DEV_Reset("Maximize");
      return false;
    case APP_CALL_INPUT_LOST:
      return DEV_IsLost();
    default:
      return false;
  }
}

void GAME_InitSystems() {
  GAME_ReadCaptureRequest();
  HARNESS_Init();
  GAME_ConnectModules();
  PACK_InitFolders("Custom", "Zembrola");
  CODE_LoadFlags();
  SCORE_SetTag("VRAX");
  SAVE_Tracker_Reset();
  UI_Reset();
  FX_InitHud();   // the HUD's start-up
  TIME_Reset();
  MEM_F_Init();
  DEV_ResetStateCache();
  MTL_Init();
  SCR_Init();
  MESH_Reset();
  PUP_Reset();
  OBJ_InitLists();
  WALK_Reset();
  PFX_Reset();
  SND_Init();   // a failure only disables sound
  LEECH_Reset();
  QUAD_InitRHW();
  FX_Init();
  MAT_InitIdentity();
  TEX_Init();
  DEV_Init();
  DEV_Begin();
}

void GAME_ConnectModules() {
  // The level-chunk start ends the current level through the game's own clear.
  WORLD_Hooks.clearLevel = GAME_ClearLevel;
  // What the cameras read of the game: the mode, the selection
  // swing; the title's tumbling blocks run the front end's process.
  WORLD_Hooks.gameMode = GAME_GetMode;
  WORLD_Hooks.selectView = TITLE_SelectView;
  WORLD_Hooks.titleBlockProcess = TITLE_BlockProcess;
  // The board's services: sound, effects, blocks, the camera and the
  // measure of the board; the rules ask the mode, its clock and the pause.
  BOARD_ConnectServices(ROOM_MeasureBoard);
  BOARD_Services.gameMode = GAME_GetMode;
  BOARD_Services.paused = HUD_Paused;
  BOARD_Services.modeSeconds = GAME_GetModeClock;
  // A solved level goes to the player's record, or to its custom pack's progress.
  BOARD_Services.recordResult = PLAYER_RecordResult;
  BOARD_Services.setStars = PROGRESS_SetStars;
  BOARD_Services.customPack = GAME_CustomPackInPlay;
  // The level start reads its level from the catalogue, resets the world
  // through the game and fills an arcade board as deep as the chosen
  // difficulty says (it sets the room up itself).
  BoardStartHooks& start = BOARD_StartHooks;
  start.readPackLevel = GAME_ReadPackLevel;
  start.readArcadeLevel = GAME_ReadArcadeLevel;
  start.resetWorld = GAME_ResetWorldForBoard;
  start.startLayers = TITLE_StartLayers;
  // The editor's scenery presets are stock levels of the "Puzzle" pack.
  SCENERY_Hooks.loadPresetLevel = GAME_LoadPresetLevel;
  // In the editor the board waits for the editor's welcome page to close;
  // the editor's panel opens its dialogs as game modes.
  BOARD_Services.editorIntroClosed = EDIT_IntroClosed;
  EDIT_Hooks.setMode = GAME_SetMode;
  // The options page shows and keeps the current player's volumes and tips.
  OPTIONS_SetPlayerHook(PLAYER_OptionsPlayer);
  // The HUD asks the game flow, the players and the catalogue through its entries.
  GAME_ConnectHud();
  // The dialog window's pattern drifts with the game modes' scroll.
  UI_SetWindowScrollHook(GAME_GetWindowScroll);
}

void GAME_Start() {
  GAME_Init();
  ITEM_Reset();
  SAVE_Reset();
}

void GAME_Init() {
  CUR_Init(nullptr);
  TEX_AddPointFiltered("TEX_LOADINGBACK");
  TEX_AddPointFiltered("TEX_TITLE01");
  TEX_AddPointFiltered("TEX_SCREEN01");
  TEX_AddPointFiltered("TEX_SELECTION01");
  if (!LMO_Init()) return;
  Mark(GAME_START_ARCHIVE);
  if (!SPLASH_Run()) return;
  Mark(GAME_START_SPLASH);
  LMO_AddFileType("LED", GAME_OnLedChunk, 1);
  LMO_AddFileType("PFX", GAME_OnPfxChunk, 1);
  LMO_AddFileType("LVL", GAME_OnLvlChunk, 1);
  LMO_SetLoadingHooks(LOADING_OnStart, LOADING_OnProgress);
  Mark(GAME_START_LOADING);
  if (!LMO_LoadAll()) return;
  Mark(GAME_START_CONTENT);
  SYS_LogSupportInfo();
  UI_SetSounds("SND_UI_SELECT", "SND_UI_CLICK", nullptr);
  TEXT_Init();
  SKE_LoadCID(SKE_CONTENT_ID);   // the page figures' skeletons, when the archive has them
  Mark(GAME_START_TEXT);
  PLAYER_LoadAll("Players");
  if (!PLAYER_Any() || !PLAYER_Find(nullptr)) {
    TitleState.playersWanted = 1;
    PLAYER_SetWelcome();
  }
  GAME_MakeEffectVariants();
  EDIT_Init();   // the editor's welcome shows the first time it opens
  GameKind = 0;
  GAME_SetMode(GAME_MODE_TITLE);
  Mark(GAME_START_TITLE);
}

void GAME_Frame() {
  // Queues point into last frame's scratch: drop them before it is reused,
  // in case a frame queued without reaching the flush.
  MTL_ClearAll();
  MEM_F_Reset();
  MOUSE_Update();
  KEY_UpdateModifiers();
  TEXT_Update();
  GAME_UpdateModeSwitch();
  GAME_MarkFramePart(GAME_PART_INPUT);
  GAME_UpdateWorld();
  // The frame ZEMBROLA_SCREENSHOT asks for is drawn whatever the replay says.
  DEV_DrawingHeld = REPLAY_FrameUnseen() && !(!CapturePath.empty() && FrameCount + 1 == CaptureFrame);
  // The world has moved even when the scene cannot begin; only drawing is skipped.
  if (DEV_BeginScene()) {
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    VIEW_Apply();
    DEV_SetDefaultStates();
    ROOM_SetLights();
    GAME_MarkFramePart(GAME_PART_SCENE);
    GAME_DrawWorld();
    GAME_MarkFramePart(GAME_PART_QUEUE);
    GAME_UpdateMenus();   // flushes the material queues before its pages
    CODE_Update();
    GAME_MarkFramePart(GAME_PART_SCREEN);
    DEV_EndScene();
    FrameCount++;
    GAME_CaptureIfAsked();
    REPLAY_FrameDrawn();
    DEV_Present();
    if (StartMark) {
      StartMark(GAME_START_FIRST_FRAME);
      StartMark = nullptr;   // start-up is over
    }
  }
  else {
    MTL_ClearAll();   // nothing was drawn: this frame's queues go
  }
  DEV_DrawingHeld = false;   // screens drawn outside the frame (loading) are drawn
  KEY_ClearPressed();
  GAME_MarkFramePart(GAME_PART_PRESENT);
}

void GAME_UpdateWorld() {
  DBGMENU_Update();
  SCR_UpdateAll();
  SCENE_Update();
  CAM_Update();
  WALK_UpdateAll();
  TRANSANIM_UpdateAll();
  LEECH_Update(true);
  GAME_MarkFramePart(GAME_PART_SCRIPTS);
  if (GameMode == GAME_MODE_PLAY) BOARD_UpdateRules();
  GAME_MarkFramePart(GAME_PART_RULES);
  OBJ_UpdateAll(false);
  LEECH_Update(false);
  DET_Update();
  GAME_MarkFramePart(GAME_PART_OBJECTS);
  PUP_UpdateAll();
  GAME_MarkFramePart(GAME_PART_PUPPETS);
  PFX_Update(FrameTimer.scaledFrameSeconds);
  DISCO_Update();
  GAME_MarkFramePart(GAME_PART_PARTICLES);
}

void GAME_DrawWorld() {
  DEV_SetRenderState(GFXRS_LIGHTING, 1);
  OBJ_RenderAll();
  CLOTH_UpdateAll();
  STREAMER_UpdateAll();
  PFX_Render();
}

void GAME_ResetWorldForBoard() { GAME_ResetWorld(); }

Object* GAME_ResetWorld() {
  DISCO_Reset();
  CAM_Reset();
  OBJ_ResetItemLinks();
  FX_ResetAll();
  AREA_Reset();
  DBGMENU_Reset();
  DET_Reset();
  SCENE_Clear();
  TRANSANIM_Clear();
  SAVE_Tracker_Reset();
  return OBJ_NewPlayer();
}

void GAME_ClearLevel() {
  LVL_Reset();
  OBJ_ResetItemLinksAtEnd();
  SCR_ClearRoutines();
  SCENE_Clear();   // no scene may move the objects about to be freed
  OBJ_DestroyAll();
  PFX_FreeAll();
  SND_Reset();
  LEECH_Clear();
  MESH_FreeCopies();
  WALK_Clear();
  CAM_Clear();
  DISCO_ClearGroups();
}

void GAME_OnLvlChunk() {
  // A kept item: a refused chunk is the loader's to free.
  if (LmoCurrentItem.data && !LVL_Register(LmoCurrentItem.data, LmoCurrentItem.size, LmoCurrentItem.cid)) {
    MEM_Free(LmoCurrentItem.data, LmoCurrentItem.cid);
    LmoCurrentItem.data = nullptr;
  }
}

void GAME_Shutdown() {
  AREA_Shutdown();
  SND_Destroy();
  DEV_SetInactive();
  LOG_Close(true);
}
