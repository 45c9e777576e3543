// The front end's screens, one branch of GAME_UpdateMenus each, and what
// they share: backdrops, back layers, the selection swing and the title
// blocks. Most screens run a page from the archive in slot 0 and act on the
// command it gives back (1 back, 2 play, 3 previous, 4 next on the
// selection pages).
#include "game/title.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board/board.h"
#include "board/level.h"
#include "board/score.h"
#include "board/start.h"
#include "effects/fx.h"
#include "game/game.h"
#include "game/hiscore.h"
#include "game/mode.h"
#include "game/overlay.h"
#include "game/pack.h"
#include "game/player.h"
#include "platform/gfx.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/vec.h"
#include "scenery/hudbanner.h"
#include "scenery/room.h"
#include "scenery/setpiece.h"
#include "shell/app.h"
#include "shell/code.h"
#include "shell/err.h"
#include "shell/maths.h"
#include "shell/sys.h"
#include "sound/mus.h"
#include "ui/lang.h"
#include "ui/options.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/cam.h"
#include "world/dbgmenu.h"
#include "world/obj.h"
#include "world/worldhooks.h"

// Once a frame GAME_UpdateMenus flushes the world's drawing queues and runs the screen that
// GameMode names, so a mode stored by a screen takes effect in the next frame. A page screen draws
// what lies behind, loads its page, fills or hides elements by name and only then runs the page,
// since the run shows the elements and yields the command. The selection screens share the swing
// in TitleState: GAME_SwingCamera moves a value out to an edge, swaps the level on the board there
// and brings the value back to rest. TITLE_SelectView hands out that value and the board measures
// taken at the swap.
TitleStateRec TitleState;

namespace {

constexpr float kBackdropDepth = 0.9997f;
constexpr float kOverlayDepth = 0.0003f;
// The place of a name below is also the arcade level index given to PLAYER_ArcadeBest, so the
// names must keep the order of the arcade levels.
constexpr int32_t kArcadeNamed = 5;   // the stock arcade boards the high-score list names
const char* const kArcadeNames[kArcadeNamed] = {"Classic", "Large", "Doughnut", "Wall", "Double"};
// The display titles of the two bonus packs.
const char* const kBonusPacks[2] = {"Bonus01", "Bonus02"};
// Runs parallel to kBonusPacks: TITLE_BonusOptions takes pack and title with the same index.
const char* const kBonusTitles[2] = {"T_BONUS_1", "T_BONUS_2"};

/*---- page elements ----*/

PageText* Text(const char* name) { return PAGE_FindText(name, 0); }

// An element the page does not have is skipped, and null text empties the element. An id stored
// here, such as "T_IGT46", keeps its parameters open until the page is run, so they must be set
// last before the run.
void SetText(const char* name, const char* text) {
  if (PageText* t = Text(name)) TEXT_ToWide(text ? text : "", t->text, PAGE_TEXT_SIZE);
}

void SetWideText(const char* name, const char16_t* text) {
  if (PageText* t = Text(name)) TEXT_CopyWide(text ? text : u"", t->text, PAGE_TEXT_SIZE);
}

// The text with its parameters filled in now, so that later parameters of
// the same number cannot change it.
void SetExpandedText(const char* name, const char* id) {
  if (PageText* t = Text(name)) TEXT_CopyWide(TEXT_ExpandParams(TEXT_LookupA(id)), t->text, PAGE_TEXT_SIZE);
}

// A text and a picture may share the name; whichever exists is switched, and neither existing is
// no error.
void Hide(const char* name, bool hidden) {
  if (PageText* t = Text(name)) t->hidden = hidden ? 1 : 0;
  if (PagePic* p = PAGE_FindPic(name, 0)) p->hidden = hidden ? 1 : 0;
}

void Disable(const char* name, bool disabled) {
  if (PageText* t = Text(name)) t->disabled = disabled ? 1 : 0;
}

bool LoadPage(const char* id) { return PAGE_Load(id, 0, true, false, false); }

// The picture that frames every selection page, over the whole screen in front.
void DrawSelectionFrame() {
  DEV_SetBlend(-1);
  QUAD_SetDepth(kOverlayDepth);
  QUAD_DrawFullScreen(TEX_Find("TEX_SELECTION01"), true, true, false, false);
}

// The scores are found by the title of the current arcade level, so PACK_CurrentArcadeIndex must
// be set before this is called.
void LoadArcadeScores() { SCORE_Load(TEXT_ToWideTemp(PACK_CurrentArcadeLevel()->title.c_str())); }

// The highest layer holding a block of the level on the board, plus one.
float LevelHeight() {
  // A block in layer 2 gives 3 and an empty board 0. In an arcade game (kind 3) the stack height
  // counts when it is greater, so a stack of 4 over an empty grid gives 4.
  int32_t highest = 0;
  for (int32_t z = 0; z < BOARD_Size.layers; z++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) {
        const int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell != -1 && LevelGrid[cell] != 0 && z + 1 > highest) highest = z + 1;
      }
  if (GameKind == 3 && PlayState.stackHeight > highest) highest = PlayState.stackHeight;
  return (float)highest;
}

void BackToTitle() {
  GAME_ClearLevel();
  GAME_SetMode(GAME_MODE_TITLE);
}

}  // namespace

/*---- shared drawing ----*/

void TITLE_DrawBackdrop(bool titleLook) {
  DEV_SetRenderState(GFXRS_LIGHTING, 0);
  DEV_SetBlend(0);
  QUAD_SetDepth(kBackdropDepth);
  QUAD_DrawFullScreen(TEX_Find(titleLook ? "TEX_TITLE01" : "TEX_SCREEN01"), true, true, false, false);
}

void TITLE_DrawShade(float level, float depth, float x0, float y0, float x1, float y1) {
  DEV_SetTexture(TEX_ID_FX_WHITE, 0);
  QUAD_SetRect(x0, y0, x1, y1);
  QUAD_SetDepth(depth);
  QUAD_ResetUV();
  // The shade's grey is what it leaves of the scene: the stage modulates
  // plainly for it, not doubled.
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
  if (level >= 0.999f) {
    QUAD_SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    DEV_SetBlend(0);
  } else {
    QUAD_SetColour(level, level, level, 1.0f);
    DEV_SetBlend(3);
  }
  QUAD_Draw();
  // The other drawing here counts on the doubled stage: a colour of 0.5 then shows a texture at
  // its own brightness. Leaving the plain modulate set would darken it by half.
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
}

void TITLE_DrawBackLayers() {
  const float t = GameModeClock;
  DEV_SetRenderState(GFXRS_LIGHTING, 0);
  DEV_SetTexture(TEX_Find("TEX_TITLEBACK"), 0);
  DEV_SetBlend(2);
  // The texture coordinates pass 1 and keep growing with the clock, so the texture must repeat
  // instead of clamp. The caller's clamp setting is kept and put back at the end.
  const int32_t clamp = DEV_GetClamp();
  DEV_SetClamp(0);
  QUAD_SetRect(0.0f, 0.2f, 1.0f, 0.8f);
  QUAD_SetDepth(kBackdropDepth);
  QUAD_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  const float a = t * 0.25f;
  // The same texture is drawn twice, drifting at different rates and the second time with its axes
  // swapped, so that the two patterns slide over each other. At clock 40 the first starts at (1.0,
  // 0.2) and the second at (0.32, -1.6).
  QUAD_SetUV(0.1f * a, 0.02f * a, 0.1f * a + 1.7f, 0.02f * a + 0.765f);
  QUAD_Draw();
  const float c = t * 0.2f, u = 0.04f * c, v = -0.2f * c;
  QUAD_SetUVTransposed(u, v, u + 0.765f, v + 1.7f);
  QUAD_Draw();
  DEV_SetClamp(clamp);
}

/*---- the selection swing ----*/

void TITLE_EnterSelection() {
  // Starts just short of the edge with nothing previewed, so the swing reaches -1 almost at once,
  // the level is put on the board there, and it comes in from the other side. The -1 at the end
  // makes the arcade page read its level again.
  TitleSwingRec& s = TitleState.swing;
  s.state = TITLE_SWING_OUT;
  s.direction = 0;
  s.value = -0.99f;
  s.previewed = nullptr;
  TitleState.lastArcadePreviewed = -1;
}

// Levels are told apart by the address of their entry. For a previous level the value runs 0 to 1,
// jumps to -1 and runs on to 0; for a next level it runs 0 to -1, jumps to 1 and falls to 0. The
// motion thus keeps one direction through the swap.
void GAME_SwingCamera(const LevelEntry* entry) {
  TitleSwingRec& s = TitleState.swing;
  const float step = FrameTimer.smoothedFrameSeconds / TITLE_SWING_SECONDS;
  if (s.state == TITLE_SWING_STILL) {
    if (entry == s.previewed) return;
    s.state = TITLE_SWING_OUT;
    // The sign of the value decides which way the outward swing goes, so the start must lie a
    // little off zero.
    s.value = s.direction == 1 ? 0.001f : -0.001f;
  }
  if (s.state == TITLE_SWING_OUT) {
    s.value += s.value < 0.0f ? -step : step;
    if (s.value < 1.0f && s.value > -1.0f) return;
    // Steps made during the outward swing only change the entry passed in; the one current at the
    // edge is put on the board. If that is the level already there, nothing is loaded and the
    // board swings back. A step made during the way back waits until the swing is still.
    s.value = s.value >= 1.0f ? -1.0f : 1.0f;
    s.state = TITLE_SWING_BACK;
    if (entry == s.previewed) return;
    // At the edge, out of sight: the level on the board is swapped.
    s.previewed = entry;
    // The new level must be on the board before it is measured, or the view would frame the old
    // one.
    BOARD_StartLevel(-1, true);
    ROOM_MeasureBoard();
    ROOM_BoardPlace(&s.centreX, &s.centreY, &s.across, &s.along);
    s.highest = LevelHeight();
    return;
  }
  if (s.state == TITLE_SWING_BACK) {
    const float before = s.value;
    s.value += s.value < 0.0f ? step : -step;
    // A step seldom lands on zero exactly, so a change of sign also ends the swing: 0.01 less a
    // step of 0.016 gives -0.006, which becomes 0. Without this the value would swing to and fro
    // around zero.
    if (s.value == 0.0f || (before < 0.0f) != (s.value < 0.0f)) {
      s.value = 0.0f;
      s.state = TITLE_SWING_STILL;
    }
  }
}

// Place and height are those stored at the last swap, so the view does not jump while the old
// level is still in sight. All six pointers must be valid.
void TITLE_SelectView(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest) {
  const TitleSwingRec& s = TitleState.swing;
  *swing = s.value;
  *centreX = s.centreX;
  *centreY = s.centreY;
  *across = s.across;
  *along = s.along;
  *highest = s.highest;
}

/*---- the title blocks ----*/

void TITLE_BlockProcess() {
  // Each block starts at a random attitude with a turning rate of its own about each axis, so that
  // a group of them does not turn in step.
  Transform& t = OBJ_Current->transform;
  MAT_RotateAxesX(t.direction, t.up, MATH_RandFloat(0.0f, 10.0f));
  MAT_RotateAxesY(t.direction, t.up, MATH_RandFloat(0.0f, 10.0f));
  MAT_RotateAxesZ(t.direction, t.up, MATH_RandFloat(0.0f, 10.0f));
  const float rateX = MATH_RandFloat(-1.0f, 2.0f), rateY = MATH_RandFloat(-1.0f, 2.0f),
              rateZ = MATH_RandFloat(-1.0f, 2.0f);
  const float scale = 0.7f * t.scale.x;
  t.scale = Vector{scale, scale, scale};
  // The process never returns; OBJ_Wait gives up control once a pass, and the loop goes on from
  // there.
  for (;;) {
    Transform& tr = OBJ_Current->transform;
    const float dt = FrameTimer.scaledFrameSeconds;
    MAT_RotateAxesX(tr.direction, tr.up, rateX * dt);
    MAT_RotateAxesY(tr.direction, tr.up, rateY * dt);
    MAT_RotateAxesZ(tr.direction, tr.up, rateZ * dt);
    // The block turns about its middle: the matrix is built a half block
    // lower, then the place is put back.
    const Vector place = tr.position;
    // With a scale of 0.7 and up pointing along y, the matrix is built 0.35 lower. The scale is
    // uniform, so its x serves for all three axes.
    tr.position = Vector{place.x - 0.5f * tr.up.x * tr.scale.x, place.y - 0.5f * tr.up.y * tr.scale.x,
                         place.z - 0.5f * tr.up.z * tr.scale.x};
    // The old matrix is dropped first so that it is built again from the lowered place. Putting
    // the place back afterwards keeps the block from sinking by half its size in every pass.
    TRANSFORM_Invalidate(tr);
    MAT_GetWorldMatrix(tr);
    tr.position = place;
    OBJ_Wait(1);
  }
}

/*---- values ----*/

int32_t TITLE_StartLayers() { return TitleState.startFill; }

// With 10 stars needed, 7 held gives T_IGT20, which takes the number missing, and 9 held gives
// T_IGT21 for a single one. An open level gives T_IGT22 with a record and T_IGT23 without.
// DrawPuzzleStatus compares these ids, so they must change in both places.
const char* TITLE_PuzzleStatus(int32_t needed, int32_t stars, int32_t recordStars) {
  if (needed > stars) return needed - stars >= 2 ? "T_IGT20" : "T_IGT21";
  return recordStars > 0 ? "T_IGT22" : "T_IGT23";
}

// The limits lie between the three difficulties 0.2, 0.5 and 0.8, so a value that is slightly off
// still finds its choice. TITLE_ChoiceDifficulty leads back: 0.4 gives choice 1, and that gives
// 0.5.
int32_t TITLE_DifficultyChoice(float difficulty) {
  if (difficulty <= 0.33f) return 0;
  if (difficulty <= 0.66f) return 1;
  return 2;
}

float TITLE_ChoiceDifficulty(int32_t choice) {
  if (choice <= 0) return 0.2f;
  if (choice == 1) return 0.5f;
  return 0.8f;
}

float TITLE_StartMinutes(float difficulty) { return 0.3f * (float)(int32_t)(23.0f * difficulty / 0.3f); }
// Difficulty 0.2 gives 2 layers, 0.5 gives 4 and 0.8 gives 5, the fraction being cut off.
int32_t TITLE_StartFill(float difficulty) { return (int32_t)(6.0f * difficulty + 1.0f); }

void TITLE_Reset() { TitleState = TitleStateRec{}; }

/*---- the screens ----*/

void TITLE_TitleScreen() {
  // Cleared in every title frame, so a custom or bonus pack played earlier leaves no mark on the
  // game chosen next.
  PACK_CustomInPlay = 0;
  TitleState.bonusInPlay = 0;
  TitleState.lastTip = -1;
  TITLE_DrawBackdrop(true);
  // The players pages use page slot 0 as well, so the title's own page must not run in the same
  // frame. It returns in the frame after a player has been chosen.
  if (TitleState.playersWanted) {
    if (PLAYER_Screen()) TitleState.playersWanted = 0;
    return;
  }
  if (OPTIONS_IsOpen()) {
    OPTIONS_Update();
    return;
  }
  LoadPage("PAG_TITLE");
  Hide("editor", !CODE_ShowEditor);
  PlayerRecord* player = CurrentPlayer;
  SetWideText("PLAYER", player ? player->name : u"");
  switch (PAGE_Run(0)) {
    case 2:   // arcade
      GameKind = 3;
      TitleState.lastArcadePreviewed = -1;
      if (player) TitleState.arcadeDifficulty = player->arcadeDifficulty;
      GAME_SetMode(GAME_MODE_ARCADE_SELECT);
      PlayState.waveCounter = 0;
      PlayState.skipNextWave = 1;
      // The player's board first, then its scores: the scores shown are
      // those of the board the page opens on.
      if (player) PACK_CurrentArcadeIndex = player->arcadeLevel;
      PACK_CurrentArcadeLevel();   // brings the index into range
      LoadArcadeScores();
      break;
    case 3:   // puzzle
      PACK_Select(PACK_FindPack("Puzzle"), 0);
      // The index is a place within the current pack, so the pack is selected before the level is
      // looked up.
      PACK_CurrentLevelIndex = PACK_FindLevel(player ? player->lastPuzzleLevel : "");
      GameKind = 2;
      GAME_SetMode(GAME_MODE_PUZZLE_SELECT);
      break;
    case 4:
      OPTIONS_SetOpen(true);
      break;
    case 5:   // a direct store: no set-up, no fade
      GameMode = GAME_MODE_INSTRUCTIONS;
      TitleState.instructionPage = 0;
      break;
    case 6:
      AppState.quit = 1;
      break;
    case 7:
      GAME_SetMode(GAME_MODE_CUSTOM_OPTIONS);
      // The list is gathered once on the way in; TITLE_CustomOptions then reads its count and
      // first entry each frame.
      PACK_ListCustomPacks();
      break;
    case 11:
      TitleState.playersWanted = 1;
      break;
    case 12:
      GAME_SetMode(GAME_MODE_HIGH_SCORES);
      break;
    case 13:
      GAME_SetMode(GAME_MODE_BONUS_OPTIONS);
      break;
    default:
      break;
  }
}

void TITLE_ArcadeSelect() {
  TITLE_DrawBackLayers();
  const LevelEntry* entry = PACK_CurrentArcadeLevel();
  const int32_t index = PACK_CurrentArcadeIndex;
  // The level is read as soon as the index changes, while the board takes it over later, at the
  // edge of the swing.
  if (index != TitleState.lastArcadePreviewed) {
    TitleState.lastArcadePreviewed = index;
    GAME_ReadArcadeLevel();
  }
  GAME_SwingCamera(entry);
  int32_t choice = TITLE_DifficultyChoice(TitleState.arcadeDifficulty);
  const int32_t before = choice;
  // The page writes the choice straight into this local variable. The binding must be taken away
  // again before the function returns, or the page would keep the address of a variable that is
  // gone.
  PAGE_BindInt(1, &choice);
  LoadPage("PAG_ARCADE");
  SetText("shape", entry->title.c_str());
  SetText("desc", entry->description.c_str());
  PlayerRecord* player = CurrentPlayer;
  // Beyond the arcade levels a player keeps a best of, there is none.
  const int32_t* best = PLAYER_ArcadeBest(player, index);
  TEXT_SetParamInt(1, best ? *best : 0);
  SetExpandedText("score", "T_IGT12");
  Hide("back", true);
  DrawSelectionFrame();
  switch (PAGE_Run(0)) {
    case 1:
      BackToTitle();
      break;
    case 2:
      GAME_RequestMode(GAME_MODE_PLAY);
      OPTIONS_Store();
      break;
    case 3:
    case 4: {
      const bool previous = PAGE_Result == 3;
      TitleState.swing.direction = previous ? 1 : 0;
      PACK_StepArcade(previous ? -1 : 1);
      LoadArcadeScores();
      if (player) player->arcadeLevel = PACK_CurrentArcadeIndex;
      break;
    }
    default:
      break;
  }
  PAGE_BindInt(1, nullptr);
  // This also runs in the frame that asks for play, so a game starts with the difficulty shown.
  // The player's record is written only when the choice was changed here; merely opening the page
  // does not round a stored value.
  const float d = TITLE_ChoiceDifficulty(choice);
  TitleState.arcadeDifficulty = d;
  if (choice != before && player) player->arcadeDifficulty = d;
  PlayState.arcadeLevel = -1;
  PlayState.arcadeMinutes = TITLE_StartMinutes(d);
  TitleState.startFill = TITLE_StartFill(d);
}

namespace {

// Under the puzzle page's "stars" label: why the level is locked, or its record.
void DrawPuzzleStatus(float labelY, int32_t needed, int32_t stars) {
  // The places follow the label: at 0.7 the text box begins at 0.682 and the ratings sit at 0.714.
  TEXT_SetBox(0.15f, labelY - 0.018f, 0.85f, 1.0f);
  const float ratingY = labelY + 0.032f - 0.018f;
  const PlayerLevelRecordRec& r = PlayerLevelRecord;
  const char* status = TITLE_PuzzleStatus(needed, stars, r.stars);
  if (status == std::string_view("T_IGT20")) TEXT_SetParamInt(1, needed - stars);
  if (status == std::string_view("T_IGT22")) {
    char seconds[8], hundredths[8];
    std::snprintf(seconds, sizeof seconds, "%02d", (int)r.seconds);
    std::snprintf(hundredths, sizeof hundredths, "%02d", (int)r.hundredths);
    TEXT_SetParamInt(1, r.minutes);
    TEXT_SetParamText(2, seconds);
    TEXT_SetParamText(3, hundredths);
    TEXT_SetParamInt(4, r.bestScore);
  }
  TEXT_DrawA(status, 1.0f, 0.35f, 0.6f, 'c');
  if (status != std::string_view("T_IGT22")) return;
  // Parameter 1 held the minutes until the status was drawn, so it may be set to the stars only
  // now, for the rating's caption.
  TEXT_SetParamInt(1, r.stars);
  const char* caption = r.stars == 1 ? "T_IGT24" : "T_IGT25";
  UI_DrawRating(r.stars, caption, 0.25f, ratingY, 1.0f, 0.9f);
  UI_DrawRating(r.stars, caption, 0.75f, ratingY, 1.0f, 0.9f);
}

// The steps of the pages whose levels have previous and next buttons.
void StepLevel(int32_t delta) {
  // Direction 1 makes the next swing go out on the positive side, as for a previous level.
  TitleState.swing.direction = delta < 0 ? 1 : 0;
  PACK_CurrentLevelIndex += delta;
}

void SetLevelParams(const LevelEntry* entry) {
  TEXT_SetParamInt(1, PACK_CurrentLevelIndex + 1);
  TEXT_SetParamText(2, entry->title.c_str());
}

// A pack's level page run: back to the title, the level played, or a step
// to the previous or next level. Gives the page's result.
int32_t RunLevelPage() {
  const int32_t result = PAGE_Run(0);
  switch (result) {
    case 1:
      BackToTitle();
      GameModeClock = 0.0f;
      break;
    case 2:
      PACK_Select(-1, PACK_CurrentLevelIndex);
      GAME_RequestMode(GAME_MODE_PLAY);
      break;
    case 3:
    case 4:
      StepLevel(result == 3 ? -1 : 1);
      break;
    default:
      break;
  }
  return result;
}

// With five levels "right" is disabled at index 4; a pack of one level or none disables both. It
// must follow the page's loading, which brings the elements.
void DisableEnds() {
  const int32_t index = PACK_CurrentLevelIndex;
  Disable("left", index <= 0);
  Disable("right", index >= PACK_LevelCount() - 1);
}

}  // namespace

void TITLE_PuzzleSelect() {
  TITLE_DrawBackLayers();
  const LevelEntry* entry = PACK_CurrentLevel();
  GAME_SwingCamera(entry);
  const int32_t index = PACK_CurrentLevelIndex;
  const int32_t stars = PlayerTotals.totalStars;
  // When all levels are opened by CODE_OpenAllLevels none needs stars, so the play button stays
  // enabled and the status shows the record instead of a lock.
  const int32_t needed = CODE_OpenAllLevels ? 0 : PACK_StarsNeeded(index);
  const bool unlocked = needed <= stars;
  LoadPage("PAG_PUZZLE");
  SetText("shape", "T_IGT46");
  if (!PACK_CustomInPlay) {
    // Parameter 1 serves three texts in turn: the stars, the total score and, through
    // SetLevelParams, the level number. The first two are therefore expanded at once, and the
    // level's values are set last.
    TEXT_SetParamInt(1, stars);
    SetExpandedText("line1", stars == 0 ? "T_IGT16" : stars == 1 ? "T_IGT17" : "T_IGT18");
    TEXT_SetParamInt(1, PlayerTotals.totalBestScore);
    SetExpandedText("line2", "T_IGT19");
  }
  Hide("back", true);
  DrawSelectionFrame();
  DisableEnds();
  Disable("play", !unlocked);
  SetText("desc", entry->description.c_str());
  Hide("stars", true);
  SetLevelParams(entry);
  const PageText* label = Text("stars");
  // The hidden "stars" element only marks where the status goes; 0.7 stands in when the page has
  // none.
  const float labelY = label ? label->y : 0.7f;
  const int32_t result = RunLevelPage();
  // The level has been cleared and the title mode set, so there is no status left to draw.
  if (result == 1) return;
  if (result == 3 || result == 4) {
    // The step has moved the index, so the record is published again for the new level. The entry
    // fetched at the top is still the old one, which is why the title to remember is asked for
    // anew.
    PLAYER_GetLevelRecord();
    if (PlayerRecord* player = CurrentPlayer)
      std::snprintf(player->lastPuzzleLevel, sizeof player->lastPuzzleLevel, "%s", PACK_CurrentLevel()->title.c_str());
  }
  DrawPuzzleStatus(labelY, needed, stars);
}

// Unlike the puzzle page, these packs ask for no stars, so play is never disabled and no record is
// shown. The bonus title is the one TITLE_BonusOptions stored on the way in.
void TITLE_PackSelect(bool bonus) {
  TITLE_DrawBackLayers();
  const LevelEntry* entry = PACK_CurrentLevel();
  GAME_SwingCamera(entry);
  LoadPage(bonus ? "PAG_BONUS" : "PAG_CUSTOM");
  SetLevelParams(entry);
  SetText("shape", "T_IGT46");
  if (bonus) {
    SetText("desc", entry->description.c_str());
    SetText("title", TitleState.bonusTitle);
  }
  DisableEnds();
  Hide("back", true);
  DrawSelectionFrame();
  SetLevelParams(entry);
  RunLevelPage();
}

void TITLE_Instructions() {
  TITLE_DrawBackdrop(false);
  TEXT_SetBox(0.0f, 0.25f, 1.0f, 0.8f);
  TEXT_DrawBoxFrame(1.7f, UI_FRAME_WINDOW);
  // The logo, a little smaller than its rectangle.
  DEV_SetTexture(TEX_Find("TEX_LOGO01"), 0);
  DEV_SetBlend(-1);
  QUAD_SetRect(0.26f, -0.01f, 0.72f, 0.31f);
  QUAD_SetDepth(kOverlayDepth);
  QUAD_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  QUAD_ResetUV();
  QUAD_Scale(0.85f, -1.0f, -1.0f);
  QUAD_Draw();
  TEXT_SetBox(0.37f, 0.22f, 1.0f, 1.0f);
  TEXT_SetColour(0.5f, 0.5f, 0.5f);
  TEXT_DrawA("T_IGT09", 1.0f, 0.5f, 0.7f, 'l');
  char page[24];
  // The page index counts from 0 and the page ids from 1, so index 0 shows PAG_INS01. The two
  // buttons below wrap round at both ends.
  std::snprintf(page, sizeof page, "PAG_INS%02d", (int)(TitleState.instructionPage + 1));
  if (PAGE_Show(page, true) == 1) {
    // Full screen is left before the browser is opened.
    SetToWindowed();
    SYS_OpenURL("%s?ref=%s", PAGE_MakerSite, SYS_ProductName);
  }
  UI_SetScale(0.45f);
  if (UI_Button(UiButton{nullptr, 0, "T_IGT01", 0.36f, 0.86f, 0.15f, 0}))
    TitleState.instructionPage = TitleState.instructionPage <= 0 ? TITLE_INSTRUCTION_PAGES - 1
                                                                 : TitleState.instructionPage - 1;
  if (UI_Button(UiButton{nullptr, 0, "T_IGT02", 0.64f, 0.86f, 0.15f, 0}))
    TitleState.instructionPage = TitleState.instructionPage >= TITLE_INSTRUCTION_PAGES - 1
                                     ? 0
                                     : TitleState.instructionPage + 1;
  char counter[16];
  std::snprintf(counter, sizeof counter, "%d/%d", (int)(TitleState.instructionPage + 1),
                (int)TITLE_INSTRUCTION_PAGES);
  TEXT_SetBox(0.0f, 0.835f, 1.0f, 0.885f);
  TEXT_DrawA(counter, 1.0f, 0.6f, 0.9f, 'C');
  UI_SetScale(0.46f);
  if (UI_Button(UiButton{nullptr, 0, "T_IGT03", 0.5f, 0.931f, 0.25f, 0})) {
    // Storing the mode directly does no set-up, so the title's music and clock are started by
    // hand.
    MUS_Play("MUS_TITLE", true);
    GameModeClock = 0.0f;
    GameMode = GAME_MODE_TITLE;   // a direct store
  }
}

void TITLE_CustomOptions() {
  TITLE_DrawBackdrop(true);
  LoadPage("PAG_CUSTOMOPTIONS");
  Disable("cus", PACK_CustomListCount <= 0);
  switch (PAGE_Run(PAGE_CurrentSlot)) {
    case 1:
      GameMode = GAME_MODE_TITLE;   // a direct store
      MUS_Play("MUS_TITLE", true);
      break;
    case 2:
      // A disabled button gives nothing, but a key might: no pack, no page.
      if (PACK_CustomListCount <= 0) break;
      PACK_Select(PACK_CustomList[0], 0);
      PACK_CustomInPlay = 1;
      TitleState.bonusInPlay = 0;
      GameKind = 2;
      GAME_SetMode(GAME_MODE_CUSTOM_SELECT);
      break;
    case 3:   // the level editor
      BOARD_ResetPlayState();
      // The level's fade runs from 1, hidden, to 0, fully shown, so the editor appears without a
      // fade of its own. It is set after the reset so that the reset cannot replace it.
      PlayState.transitionLevel = 0.0f;
      GameKind = 0;
      GAME_RequestMode(GAME_MODE_PLAY);
      CAM_ResetOrbit();
      break;
    default:
      break;
  }
}

void TITLE_BonusOptions() {
  TITLE_DrawBackdrop(true);
  LoadPage("PAG_BONUSOPTIONS");
  const int32_t result = PAGE_Run(PAGE_CurrentSlot);
  if (result == 1) {
    GameMode = GAME_MODE_TITLE;   // a direct store
    MUS_Play("MUS_TITLE", true);
    return;
  }
  if (result != 2 && result != 3) return;
  // Results 2 and 3 become 0 and 1, the places in the two bonus tables.
  const int32_t which = result - 2;
  std::snprintf(TitleState.bonusTitle, sizeof TitleState.bonusTitle, "%s", kBonusTitles[which]);
  PACK_Select(PACK_FindPack(kBonusPacks[which]), 0);
  PACK_CustomInPlay = 0;
  TitleState.bonusInPlay = 1;
  GameKind = 2;
  GAME_SetMode(GAME_MODE_BONUS_SELECT);
}

void TITLE_HighScores() {
  TITLE_DrawBackdrop(false);
  // The list is built anew in each frame, so without the clearing its rows would pile up.
  HISCORE_Clear();
  PlayerRecord* player = CurrentPlayer;
  int32_t stars = 0, best = 0;
  for (int32_t i = 0; player && i < PLAYER_LEVELS; i++) {
    stars += player->levelStars[i];
    best += player->levelBestScores[i];
  }
  // The puzzle row carries the sum of the best scores, with the star total as its level text. It
  // is left out while both are zero, as are arcade boards whose best is zero.
  if (stars != 0 || best != 0) {
    char level[16];
    std::snprintf(level, sizeof level, "%d", (int)stars);
    HISCORE_Add("Puzzle", best, level);
  }
  for (int32_t i = 0; i < kArcadeNamed; i++) {
    const int32_t* score = PLAYER_ArcadeBest(player, i);
    if (score && *score != 0) HISCORE_Add(kArcadeNames[i], *score, nullptr);
  }
  if (HISCORE_Dialog(true)) {
    MUS_Play("MUS_TITLE", true);
    GameModeClock = 0.0f;
    GameMode = GAME_MODE_TITLE;   // a direct store
  }
}

/*---- the frame's screen step ----*/

void GAME_UpdateMenus() {
  UI_BeginFrame();
  // The engine lights are drawn ahead of the flush, so that they are there before the screen goes
  // on top.
  if (GameMode == GAME_MODE_PLAY) ROOM_DrawEngineLights();
  // The world's queues go before any page is drawn.
  MTL_RenderAll();
  GAME_MarkFramePart(GAME_PART_FLUSH);
  switch (GameMode) {
    case GAME_MODE_TITLE:
      TITLE_TitleScreen();
      break;
    case GAME_MODE_PLAY:
      GAME_UpdatePlayScreen();
      break;
    case GAME_MODE_ARCADE_SELECT:
      TITLE_ArcadeSelect();
      break;
    case GAME_MODE_PUZZLE_SELECT:
      TITLE_PuzzleSelect();
      break;
    case GAME_MODE_CUSTOM_SELECT:
      TITLE_PackSelect(false);
      break;
    case GAME_MODE_BONUS_SELECT:
      TITLE_PackSelect(true);
      break;
    case GAME_MODE_ARCADE_RESULT:
      GAME_ArcadeResult();
      break;
    case GAME_MODE_EDIT_SAVE:
    case GAME_MODE_EDIT_LOAD:
    case GAME_MODE_EDIT_FOLDER:
    case GAME_MODE_EDIT_SHAPE:
    case GAME_MODE_EDIT_BACKGROUND:
    case GAME_MODE_EDIT_CLEAR:
      GAME_EditorDialogs();
      break;
    case GAME_MODE_INSTRUCTIONS:
      TITLE_Instructions();
      break;
    case GAME_MODE_CUSTOM_OPTIONS:
      TITLE_CustomOptions();
      break;
    case GAME_MODE_HIGH_SCORES:
      TITLE_HighScores();
      break;
    case GAME_MODE_BONUS_OPTIONS:
      TITLE_BonusOptions();
      break;
    default:
      break;
  }
  // Flashes and screen effects come after the screen, so they lie over its pages too.
  FX_DrawFlashes();
  FX_DrawScreenEffects();
  ERR_CheckSupportKey();
  DBGMENU_Draw();
  HUD_DrawMoveHint();
}
