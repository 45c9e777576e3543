// Scripted runs, the game's side: the replay's entries.
#include "game/harness.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/block.h"
#include "board/board.h"
#include "board/move.h"
#include "effects/fx.h"
#include "game/overlay.h"
#include "game/mode.h"
#include "game/pack.h"
#include "game/player.h"
#include "platform/gfx.h"
#include "platform/window.h"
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
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "render/vec.h"
#include "world/cam.h"
#include "world/det.h"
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

// The page slots run in the frame drawn last (or being drawn).
bool Shown(int32_t slot) {
  const PageRunRec& run = PAGE_LastRuns[slot];
  return run.ran && run.frame == UI_FrameSerial && PageSlots[slot].name[0] && run.alpha > 0.0f;
}

// A page element's box in client pixels, as its page's last run placed it.
struct PixelBox {
  int32_t x0, y0, x1, y1;
};
PixelBox BoxOf(int32_t slot, float x, float y, float hw, float hh) {
  const PageTransformRec& t = PAGE_LastRuns[slot].transform;
  const float k = t.scale;
  PAGE_TransformPoint(t, &x, &y);
  PixelBox box{};
  MOUSE_UnitToClient(x - hw * k, y - hh * k, &box.x0, &box.y0);
  MOUSE_UnitToClient(x + hw * k, y + hh * k, &box.x1, &box.y1);
  return box;
}

bool AtRest(int32_t slot) {
  const PageRunRec& run = PAGE_LastRuns[slot];
  const PageTransformRec& t = run.transform;
  return run.alpha >= 1.0f && t.offsetX == 0.0f && t.offsetY == 0.0f && t.rotation1 == 0.0f && t.rotation2 == 0.0f &&
         t.scale == 1.0f;
}

PixelBox ButtonBox(const UiDrawnButton& b) {
  PixelBox box{};
  MOUSE_UnitToClient(b.x - b.hw, b.y - b.hh, &box.x0, &box.y0);
  MOUSE_UnitToClient(b.x + b.hw, b.y + b.hh, &box.x1, &box.y1);
  return box;
}

// The first element of that name, text or picture, on a page shown and not
// hidden; else a button drawn last frame with that label. Still: its page
// has come to rest, or the button takes clicks.
bool FindShown(const char* name, PixelBox* box, bool* still) {
  for (int32_t slot = PAGE_SLOTS; slot-- > 0;) {
    if (!Shown(slot)) continue;
    const PageText* text = PAGE_FindText(name, slot);
    const PagePic* pic = text && !text->hidden ? nullptr : PAGE_FindPic(name, slot);
    if (text && !text->hidden) {
      *box = BoxOf(slot, text->x, text->y, text->hw, text->hh);
      *still = AtRest(slot) && !text->disabled;
      return true;
    }
    if (pic && !pic->hidden) {
      *box = BoxOf(slot, pic->x, pic->y, pic->hw, pic->hh);
      *still = AtRest(slot);
      return true;
    }
  }
  for (int32_t i = 0; i < UI_DrawnButtonCount; i++) {
    const UiDrawnButton& b = UI_DrawnButtons[i];
    if (std::strcmp(b.label, name) != 0) continue;
    *box = ButtonBox(b);
    *still = !b.disabled;
    return true;
  }
  return false;
}

bool ElementToPixel(const char* name, int32_t* px, int32_t* py) {
  PixelBox box{};
  bool still = false;
  if (!name || !FindShown(name, &box, &still)) return false;
  *px = (box.x0 + box.x1) / 2;
  *py = (box.y0 + box.y1) / 2;
  return true;
}

// "shown NAME": the element is on a page shown or a button of that label was
// drawn; "still NAME": and its page has come to rest, drawn whole and in its
// own place (a button: it takes clicks) with the screen faded in. Any other condition is a line the
// state text holds as it stands ("mode 2", "end 2").
bool Holds(const char* condition) {
  if (!condition) return false;
  const std::string wanted = condition;
  const bool shown = wanted.rfind("shown ", 0) == 0, still = wanted.rfind("still ", 0) == 0;
  if (shown || still) {
    PixelBox box{};
    bool resting = false;
    return FindShown(wanted.c_str() + 6, &box, &resting) && (shown || (resting && FxFade.darkness <= 0.0f));
  }
  const std::string text = "\n" + HARNESS_StateText();
  return text.find("\n" + wanted + "\n") != std::string::npos;
}

// Every text of the pages shown: its box in pixels, the size of its words as
// the game lays them out in that box, and the words themselves.
void PageLines(std::string& out) {
  for (int32_t slot = 0; slot < PAGE_SLOTS; slot++) {
    if (!Shown(slot)) continue;
    Line(out, "page %d %s", (int)slot, PageSlots[slot].name);
    const PageSlot& page = PageSlots[slot];
    const float k = PAGE_LastRuns[slot].transform.scale;
    for (int32_t i = 0; i < page.textCount; i++) {
      const PageText& t = page.texts[i];
      const PixelBox box = BoxOf(slot, t.x, t.y, t.hw, t.hh);
      const char16_t* words = t.text[0] ? TEXT_Lookup(t.text) : t.text;
      float w = 0.0f, h = 0.0f;
      if (words && *words) {
        FONT_Select(t.font);
        TEXT_SetBox(0.0f, 0.0f, 2.0f * t.hw * k, 2.0f * t.hh * k);
        TEXT_MeasureLiteral(words, t.xs * k, t.ys * k, &w, &h, nullptr, 0, nullptr);
        FONT_Select(0);
      }
      int32_t ox = 0, oy = 0, pw = 0, ph = 0;
      MOUSE_UnitToClient(0.0f, 0.0f, &ox, &oy);
      MOUSE_UnitToClient(w, h, &pw, &ph);
      pw -= ox;
      ph -= oy;
      Line(out, "text %d %s %d %d %d %d %d %d %d %d %s", (int)slot, t.name[0] ? t.name : "-", (int)t.hidden,
           (int)t.command, (int)box.x0, (int)box.y0, (int)box.x1, (int)box.y1, (int)pw, (int)ph,
           words ? UTF_ToUtf8(words).c_str() : "");
    }
  }
  // The buttons drawn: their boxes and their labels' width as drawn.
  for (int32_t i = 0; i < UI_DrawnButtonCount; i++) {
    const UiDrawnButton& b = UI_DrawnButtons[i];
    const PixelBox box = ButtonBox(b);
    std::string label = b.label[0] ? b.label : "-";
    std::replace(label.begin(), label.end(), ' ', '_');
    int32_t ox = 0, oy = 0, pw = 0, ph = 0;
    MOUSE_UnitToClient(0.0f, 0.0f, &ox, &oy);
    MOUSE_UnitToClient(b.labelWidth, 0.0f, &pw, &ph);
    Line(out, "button %s %d %d %d %d %d %d", label.c_str(), (int)b.disabled, (int)box.x0, (int)box.y0,
         (int)box.x1, (int)box.y1, (int)(pw - ox));
  }
}

// The current player's options and level records, and the window.
void PlayerLines(std::string& out) {
  Line(out, "window %d %d %d", (int)Config.width, (int)Config.height, (int)Config.windowed);
  // Where the picture is shown: the window's client size, and the part of it the back buffer covers.
  int32_t cw = 0, ch = 0, px = 0, py = 0, pw = 0, ph = 0;
  WND_GetClientSize(AppState.window, &cw, &ch);
  DEV_GetPresentRect(&px, &py, &pw, &ph);
  Line(out, "client %d %d", (int)cw, (int)ch);
  Line(out, "picture %d %d %d %d", (int)px, (int)py, (int)pw, (int)ph);
  if (!CurrentPlayer) return;
  Line(out, "sound %.3f", CurrentPlayer->soundVolume);
  Line(out, "music %.3f", CurrentPlayer->musicVolume);
  Line(out, "hidetips %d", (int)CurrentPlayer->hideTips);
  int32_t stars = 0;
  for (int32_t i = 0; i < PLAYER_LEVELS; i++) {
    if (!CurrentPlayer->levelTitles[i][0]) continue;
    stars += CurrentPlayer->levelStars[i];
    Line(out, "record %d %d %d %s", (int)CurrentPlayer->levelStars[i], (int)CurrentPlayer->levelBestTimes[i],
         (int)CurrentPlayer->levelBestScores[i], CurrentPlayer->levelTitles[i]);
  }
  Line(out, "totalstars %d", (int)stars);
}


// The living, pickable block whose position lies in the cell.
Object* BlockIn(int32_t x, int32_t y, int32_t z) {
  Object* obj = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &obj, BLOCK_Process)) {
    const Block* block = (const Block*)obj->buffer;
    if (obj->state == OBJ_STATE_DYING || !block || block->removalState != 0) continue;
    const Vector& p = obj->transform.position;
    if ((int32_t)std::floor(p.x + 0.5f) == x && (int32_t)std::floor(p.y + 0.5f) == y &&
        (int32_t)std::floor(p.z + 1e-3f) == z)
      return obj;
  }
  return nullptr;
}

// The blocks still on their way somewhere: moving, falling, lit, going or
// gone but not yet finished, and the moves queued for the next frame. The
// board has settled once this stays 0 for a few frames (a block that has
// just stopped is matched a frame later).
int32_t BusyBlocks() {
  int32_t busy = BoardMoves.count;
  Object* obj = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &obj, BLOCK_Process)) {
    const Block* b = (const Block*)obj->buffer;
    if (obj->state == OBJ_STATE_DYING || !b || b->removalState != 0 || b->moveProgress != 0.0f ||
        b->moveCode != BLOCK_MOVE_NONE || b->busyTimer != 0.0f || b->falling || b->fuse > 0.0f)
      busy++;
  }
  return busy;
}

// The block a pick at the screen point (0..1) finds: the nearest to the eye
// of those that take it, as the blocks pick themselves.
Object* PickedAt(float ux, float uy) {
  Object* best = nullptr;
  float bestDistance = 0.0f;
  Object* obj = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &obj, BLOCK_Process)) {
    float d = 0.0f;
    if (obj->state == OBJ_STATE_DYING || !BLOCK_PicksAt(obj, (const Block*)obj->buffer, ux, uy, &d)) continue;
    if (!best || d < bestDistance) {
      best = obj;
      bestDistance = d;
    }
  }
  return best;
}

// The block the game's pick finds with the pointer on these client pixels.
Object* PickedAtClient(int32_t cx, int32_t cy) {
  float ux = 0.0f, uy = 0.0f;
  MOUSE_ClientToUnit(cx, cy, &ux, &uy);
  return PickedAt(ux, uy);
}

// A point of the cell's block that the game's pick finds: the pixels over
// the block are tried on a grid, and the one deepest inside the patch where
// the pick takes the block wins (another block may hide all but a sliver
// of it), so that a pixel's rounding cannot slip off it. The world point
// lies under that pixel at the depth of the block's middle, and is checked
// again as the pointer will be placed.
bool CellToPoint(int32_t x, int32_t y, int32_t z, float* wx, float* wy, float* wz) {
  Object* target = BlockIn(x, y, z);
  if (!target || Config.width <= 0 || Config.height <= 0) return false;
  const float w = (float)Config.width, h = (float)Config.height;
  const Vector& p = target->transform.position;
  VIEW_SetIdentityWorld();
  Vector middle;
  VIEW_Project(Vector{p.x, p.y, p.z + 0.5f}, middle);
  if (!(middle.z >= 0.0f && middle.z <= 1.0f)) return false;
  // The block's box on the client, inside the picture.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  MOUSE_UnitToClient(0.0f, 0.0f, &left, &top);
  MOUSE_UnitToClient(1.0f, 1.0f, &right, &bottom);
  int32_t x0 = right, y0 = bottom, x1 = left, y1 = top;
  for (int32_t corner = 0; corner < 8; corner++) {
    const Vector c{p.x + ((corner & 1) ? 0.5f : -0.5f), p.y + ((corner & 2) ? 0.5f : -0.5f),
                   p.z + ((corner & 4) ? 1.0f : 0.0f)};
    Vector screen;
    VIEW_Project(c, screen);
    if (!(screen.z >= 0.0f && screen.z <= 1.0f) || !std::isfinite(screen.x) || !std::isfinite(screen.y)) continue;
    int32_t cx = 0, cy = 0;
    MOUSE_UnitToClient(screen.x / w, screen.y / h, &cx, &cy);
    x0 = std::min(x0, cx);
    y0 = std::min(y0, cy);
    x1 = std::max(x1, cx);
    y1 = std::max(y1, cy);
  }
  x0 = std::max(x0, left);
  y0 = std::max(y0, top);
  x1 = std::min(x1, right - 1);
  y1 = std::min(y1, bottom - 1);
  if (x1 < x0 || y1 < y0) return false;
  constexpr int32_t kGrid = 48;
  const int32_t step = std::max(1, std::max(x1 - x0, y1 - y0) / kGrid);
  const int32_t columns = (x1 - x0) / step + 1, rows = (y1 - y0) / step + 1;
  // Each sample's distance, in samples, to the nearest one the pick does not
  // give the block (the box's edge counts as one).
  std::vector<int32_t> depth((size_t)columns * (size_t)rows, 0);
  auto at = [&](int32_t i, int32_t j) -> int32_t& { return depth[(size_t)j * (size_t)columns + (size_t)i]; };
  for (int32_t j = 0; j < rows; j++)
    for (int32_t i = 0; i < columns; i++)
      at(i, j) = PickedAtClient(x0 + i * step, y0 + j * step) == target ? INT32_MAX / 2 : 0;
  for (int32_t j = 0; j < rows; j++)
    for (int32_t i = 0; i < columns; i++) {
      int32_t& d = at(i, j);
      if (d == 0) continue;
      d = std::min(d, 1 + std::min(i > 0 ? at(i - 1, j) : 0, j > 0 ? at(i, j - 1) : 0));
    }
  for (int32_t j = rows; j-- > 0;)
    for (int32_t i = columns; i-- > 0;) {
      int32_t& d = at(i, j);
      if (d == 0) continue;
      d = std::min(d, 1 + std::min(i + 1 < columns ? at(i + 1, j) : 0, j + 1 < rows ? at(i, j + 1) : 0));
    }
  // The deepest samples first, each checked where its world point puts the pointer.
  std::vector<int32_t> order;
  for (int32_t k = 0; k < columns * rows; k++)
    if (depth[(size_t)k] > 0) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return depth[(size_t)a] > depth[(size_t)b]; });
  if (order.size() > 16) order.resize(16);
  for (int32_t k : order) {
    const int32_t cx = x0 + (k % columns) * step, cy = y0 + (k / columns) * step;
    float ux = 0.0f, uy = 0.0f;
    MOUSE_ClientToUnit(cx, cy, &ux, &uy);
    Vector world;
    VIEW_Unproject(Vector{ux * w, uy * h, middle.z}, world);
    int qx = 0, qy = 0;
    if (!HARNESS_WorldToPixel(world.x, world.y, world.z, &qx, &qy) || PickedAtClient(qx, qy) != target) continue;
    *wx = world.x;
    *wy = world.y;
    *wz = world.z;
    return true;
  }
  return false;
}

}  // namespace

void HARNESS_Init() {
  // Before the first screen: a scripted run's clock and input hold from the splash on.
  REPLAY_Start();
  ReplayEntries entries{};
  entries.worldToPixel = WorldToPixel;
  entries.capture = HARNESS_WritePicture;
  entries.writeState = HARNESS_WriteState;
  entries.elementToPixel = ElementToPixel;
  entries.holds = Holds;
  entries.cellToPoint = CellToPoint;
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
  Line(out, "danger %d", (int)PlayState.danger);
  // The block the player holds and the one under the pointer, and whether a widget has the pointer.
  // The selection may still name blocks gone with the level: only a living block's object is read.
  for (const auto& [key, block] : {std::pair<const char*, const Block*>{"held", BoardSelection.selected},
                                   {"highlighted", BoardSelection.highlighted}}) {
    const Object* found = nullptr;
    Object* obj = nullptr;
    while (block && !found && OBJ_FindByProcess(&OBJ_DynamicList, &obj, BLOCK_Process))
      if (obj->state != OBJ_STATE_DYING && obj->buffer == (const void*)block) found = obj;
    if (found) {
      const Vector& p = found->transform.position;
      Line(out, "%s %.2f %.2f %.2f", key, p.x, p.y, p.z);
    } else {
      Line(out, "%s -", key);
    }
  }
  Line(out, "uitaken %d", (int)WidgetState.mouseTaken);
  Line(out, "stack %d", (int)PlayState.stackHeight);
  // Which camera shows the frame: the player's own, or one a scene or the level placed.
  const int32_t current = CamState.current;
  const int32_t type = current > 0 && current < CamState.count ? Cameras[current].type : CAM_TYPE_NULL;
  static const char* const views[] = {"none", "fixed", "scene", "game"};
  Line(out, "view %s", type >= 0 && type <= 3 ? views[type] : "none");
  Line(out, "scenes %d", (int)ScenePlayingCount);
  PlayerLines(out);
  PageLines(out);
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
  Line(out, "busy %d", (int)BusyBlocks());
  return out + blocks;
}

bool HARNESS_WriteState(const char* path) { return SaveText(path, HARNESS_StateText()); }
