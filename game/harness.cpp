// Scripted runs, the game's side: the replay's entries.
#include "game/harness.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "board/block.h"
#include "board/board.h"
#include "effects/fx.h"
#include "game/overlay.h"
#include "game/mode.h"
#include "game/pack.h"
#include "game/player.h"
#include "platform/gfx.h"
#include "render/dev.h"
#include "render/view.h"
#include "scenery/bg.h"
#include "scenery/hud.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/file.h"
#include "shell/mouse.h"
#include "shell/replay.h"
#include "shell/utf.h"
#include "script/scene.h"
#include "world/cam.h"
#include "world/obj.h"
#include "world/worldhooks.h"

namespace {

bool WorldToPixel(float x, float y, float z, int32_t* px, int32_t* py) {
  int a = 0, b = 0;
  if (!HARNESS_WorldToPixel(x, y, z, &a, &b)) return false;
  *px = a;
  *py = b;
  return true;
}

bool SaveText(const char* path, const std::string& text) {
  return path && *path && FILE_Save(u"", UTF_FromUtf8(path).c_str(), text.data(), (int32_t)text.size());
}

void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
  out += '\n';
}

}  // namespace

void HARNESS_Init() {
  // Before the first screen: a scripted run's clock and input hold from the splash on.
  REPLAY_Start();
  ReplayEntries entries{};
  entries.worldToPixel = WorldToPixel;
  entries.capture = HARNESS_WritePicture;
  entries.writeState = HARNESS_WriteState;
  REPLAY_SetEntries(entries);
}

bool HARNESS_WorldToPixel(float x, float y, float z, int* px, int* py) {
  if (Config.width <= 0 || Config.height <= 0) return false;
  VIEW_SetIdentityWorld();
  Vector screen;
  VIEW_Project(Vector{x, y, z}, screen);
  if (!(screen.z >= 0.0f && screen.z <= 1.0f) || !std::isfinite(screen.x) || !std::isfinite(screen.y)) return false;
  int32_t cx = 0, cy = 0;
  MOUSE_UnitToClient(screen.x / (float)Config.width, screen.y / (float)Config.height, &cx, &cy);
  *px = cx;
  *py = cy;
  return true;
}

bool HARNESS_WritePicture(const char* path) {
  if (!DEV_Device || !path || !*path) return false;
  const uint32_t w = (uint32_t)Config.width, h = (uint32_t)Config.height;
  std::vector<uint32_t> pixels((size_t)w * h);
  if (GFX_Failed(DEV_Device->ReadBackBuffer(pixels.data(), w, h))) return false;
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.reserve(ppm.size() + pixels.size() * 3);
  for (uint32_t argb : pixels) {
    ppm.push_back((char)((argb >> 16) & 0xFF));
    ppm.push_back((char)((argb >> 8) & 0xFF));
    ppm.push_back((char)(argb & 0xFF));
  }
  return SaveText(path, ppm);
}

std::string HARNESS_StateText() {
  std::string out;
  Line(out, "frame %d", (int)REPLAY_Frame());
  Line(out, "mode %d", (int)GameMode);
  Line(out, "requested %d", (int)GameRequestedMode);
  Line(out, "darkness %.3f", FxFade.darkness);
  Line(out, "kind %d", (int)GameKind);
  Line(out, "player %s", CurrentPlayer ? UTF_ToUtf8(CurrentPlayer->name).c_str() : "-");
  Line(out, "paused %d", HUD_Paused() ? 1 : 0);
  Line(out, "timescale %.3f", FrameTimer.timeScale);
  const LevelEntry* level = GameKind == 3 ? PACK_CurrentArcadeLevel() : PACK_CurrentLevel();
  Line(out, "level %s", level->file.empty() ? "-" : level->file.c_str());
  Line(out, "index %d", (int)(GameKind == 3 ? PACK_CurrentArcadeIndex : PACK_CurrentLevelIndex));
  Line(out, "end %d", (int)LevelEndState);
  Line(out, "transition %.3f", PlayState.transitionLevel);
  Line(out, "moves %d", (int)PlayState.movesMade);
  Line(out, "limit %d", (int)PlayState.moveLimit);
  Line(out, "time %.3f", PlayState.timeLeft);
  Line(out, "timelimit %d", (int)PlayState.timeLimit);
  Line(out, "best %d", (int)PlayState.bestTime);
  Line(out, "palette %d", (int)BOARD_PaletteType);
  Line(out, "background %s %s %d %d", BgLayers[0].texture, BgLayers[1].texture, (int)BgMergeMode,
       BgEdited == &BgLayers[1] ? 1 : 0);
  Line(out, "score %d", (int)PlayState.score);
  Line(out, "board %d %d", (int)BOARD_Size.width, (int)BOARD_Size.height);
  // The HUD: the pause fade, the tip, the GO sign, the arcade banner, the
  // current level's record as the solved panel shows it, and the panel's
  // lines of this frame with their measured widths.
  Line(out, "pausefade %.3f", HudState.pauseFade);
  Line(out, "tip %s", GAME_TipShowing() ? OverlayState.tipPage : "-");
  Line(out, "go %.3f", HudState.goTimer);
  Line(out, "levelup %.3f", PlayState.levelUpBanner);
  Line(out, "arcadelevel %d", (int)PlayState.arcadeLevel);
  // Published for this line alone: what the pages were given stays.
  const PlayerLevelRecordRec published = PlayerLevelRecord;
  PLAYER_GetLevelRecord();
  const PlayerLevelRecordRec record = PlayerLevelRecord;
  PlayerLevelRecord = published;
  Line(out, "stars %d", (int)record.stars);
  Line(out, "besttime %d", (int)(record.minutes * 6000 + record.seconds * 100 + record.hundredths));
  Line(out, "bestscore %d", (int)record.bestScore);
  for (int32_t i = 0; i < HudPanelLineCount; i++) {
    const HudPanelLineRec& line = HudPanelLines[i];
    Line(out, "line.%s %.4f %.4f", line.id, line.top, line.width);
  }
  // Which camera shows the frame: the player's own, or one a scene or the level placed.
  const int32_t current = CamState.current;
  const int32_t type = current > 0 && current < CamState.count ? Cameras[current].type : CAM_TYPE_NULL;
  static const char* const views[] = {"none", "fixed", "scene", "game"};
  Line(out, "view %s", type >= 0 && type <= 3 ? views[type] : "none");
  Line(out, "scenes %d", (int)ScenePlayingCount);
  std::string blocks;
  int count = 0;
  Object* obj = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &obj, BLOCK_Process)) {
    if (obj->state == OBJ_STATE_DYING) continue;
    const Block* block = (const Block*)obj->buffer;
    const Vector& p = obj->transform.position;
    const int32_t type = block ? block->type : obj->intVars[0];
    int px = -1, py = -1;
    HARNESS_WorldToPixel(p.x, p.y, p.z + 0.5f, &px, &py);
    Line(blocks, "block %.2f %.2f %.2f %s %d %d %d", p.x, p.y, p.z,
         BLOCK_IsValidType(type) ? BLOCK_Types[type].keyName : "?", block ? (int)block->removalState : 0, px, py);
    count++;
  }
  Line(out, "blocks %d", count);
  return out + blocks;
}

bool HARNESS_WriteState(const char* path) { return SaveText(path, HARNESS_StateText()); }
