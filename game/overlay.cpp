// Play overlays: the play screen's order, the tip overlay, the arcade
// result, the level editor's dialogs and their typed-text field, and the
// HUD's entries into the game flow.
#include "game/overlay.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/level.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/start.h"
#include "game/pack.h"
#include "game/mode.h"
#include "game/player.h"
#include "game/title.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "scenery/bg.h"
#include "scenery/danger.h"
#include "scenery/edit.h"
#include "scenery/hud.h"
#include "scenery/room.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/utf.h"
#include "ui/lang.h"
#include "ui/text.h"
#include "ui/widget.h"

// Steps and draws what appears over a level on the board, one call per frame, and gives the HUD
// its functions into the game flow. An editor dialog frame first runs the room and the HUD, then
// finds its row by game mode, edits the shared typed text, and on a confirm or cancel returns to
// play. A tip has two stages: choosing it stores a page name, and that name keeps the tip drawing
// until its fade-out clears it and starts play. The HUD gets to the tip and the records through
// the hooks that GAME_ConnectHud fills.
OverlayStateRec OverlayState;

namespace {

OverlayStateRec& O = OverlayState;

constexpr int32_t kTipCount = 15;        // tips 1..15 for the pack's first levels
constexpr int32_t kLastTipIndex = 15;    // this level index repeats tip 12
constexpr int32_t kRepeatedTip = 12;
constexpr float   kTipDim = 0.3f;

/*---- the HUD's entries ----*/

int32_t HudMode() { return GameMode; }
void HudResetClock() { GameModeClock = 0.0f; }
bool HudBonus() { return TitleState.bonusInPlay != 0; }
bool HudCustom() { return PACK_CustomInPlay != 0; }
// With no current player this is false, so tips are not held back.
bool HudHideTips() { return CurrentPlayer && CurrentPlayer->hideTips; }

bool HudLevelRecordOf(HudLevelRecord* out) {
  const int32_t slot = PLAYER_FindLevelSlot();
  // The slot indexes the player's best times and scores, so it is checked before either is read.
  // On false, out is left untouched.
  if (slot < 0 || slot >= PLAYER_LEVELS || !CurrentPlayer) return false;
  out->stars = PlayerLevelRecord.stars;
  out->time = PlayerLevelResult.time;
  out->bestTime = CurrentPlayer->levelBestTimes[slot];
  out->score = PlayerLevelResult.score;
  out->bestScore = CurrentPlayer->levelBestScores[slot];
  out->newBestTime = PlayerLevelResult.newBestTime;
  out->newBestScore = PlayerLevelResult.newBestScore;
  return true;
}

int32_t* HudArcadeBest() { return PLAYER_ArcadeBest(CurrentPlayer, PACK_CurrentArcadeIndex); }

const char16_t* HudArcadeTitle() {
  // Static, so the returned pointer outlives the call; the next call overwrites the text.
  static std::u16string title;
  const LevelEntry* level = PACK_CurrentArcadeLevel();
  title = UTF_FromUtf8(level ? level->title.c_str() : "");
  return title.c_str();
}

// PACK_NextLevel's result, true once the index has passed the pack's last level, is dropped here.
// PACK_CurrentLevel puts such an index back to 0 when it is next asked.
void HudNextLevel() { PACK_NextLevel(); }

void HudRememberLevel() {
  const LevelEntry* level = PACK_CurrentLevel();
  if (!CurrentPlayer || !level) return;
  // The title is kept, not the index, and is cut to the size of the player's field.
  std::snprintf(CurrentPlayer->lastPuzzleLevel, sizeof CurrentPlayer->lastPuzzleLevel, "%s", level->title.c_str());
}

/*---- typed text ----*/

// The typed text without the blanks at its ends.
std::string Trimmed(const char* typed) {
  std::string s = typed ? typed : "";
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // The early return guarantees a non-blank character, so both searches succeed here. For "  ab c
  // " the first is at 2 and the last at 5, which takes 4 characters: "ab c".
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void AppendTyped(char c, int32_t limit) {
  // Tested for each character, since several keys can be pressed in one frame. The NUL goes one
  // place after the new character, so limit must stay below the buffer's size.
  if (GameTypedLength >= limit) return;
  GameTypedText[GameTypedLength++] = c;
  GameTypedText[GameTypedLength] = 0;
}

/*---- dialogs ----*/

struct DialogDef {
  int32_t     mode;
  const char* title;
  float       titleY;
  const char* confirm;   // a text dialog's confirm button; none for the others
};
const DialogDef kDialogs[] = {
  {OVERLAY_SAVE, "Enter Save FileName", 0.35f, "SAVE"},
  {OVERLAY_LOAD, "Enter Load FileName", 0.35f, "LOAD"},
  {OVERLAY_FOLDER, "Enter Directory Name", 0.35f, "SET"},
  {OVERLAY_SHAPE, "BOARD EDITOR", 0.12f, nullptr},
  {OVERLAY_BACKGROUND, "Enter Background Texture", 0.35f, "SET"},
  {OVERLAY_CLEAR, "Clear the Current Level ?", 0.45f, nullptr},
};

// The dialogs share these two widget ids, which lets GAME_EditorDialogs test for a cancel in one
// place.
constexpr int32_t kConfirm = 1;
constexpr int32_t kCancel = 2;

bool Button(int32_t id, const char* label, float x, float y, float width) {
  return UI_Button(UiButton{nullptr, id, label, x, y, width, 0});
}

// The text dialogs' field and buttons; true when the typed text is confirmed.
bool TextDialog(const DialogDef& d, bool usable) {
  GAME_TextEntry(0.5f, 0.7f, nullptr, OVERLAY_FIELD_LENGTH);
  UI_SetScale(0.5f);
  // Only the confirm button is disabled for an unusable name; the state is lifted again before
  // CANCEL so the dialog can still be left.
  UI_SetDisabled(!usable, false);
  Button(kConfirm, d.confirm, 0.35f, 0.65f, 0.2f);
  UI_SetDisabled(false, false);
  Button(kCancel, "CANCEL", 0.65f, 0.65f, 0.2f);
  if (WidgetState.clickedId == kConfirm && usable) return true;
  return usable && KeyState.pressed[VK_RETURN];
}

// Carries out a confirmed dialog. Nothing is reported back: the caller returns to play whether or
// not the save or load worked.
void Confirm(int32_t mode) {
  switch (mode) {
    case OVERLAY_SAVE: {
      char16_t name[OVERLAY_TYPED_SIZE];
      // The rescan runs only after a successful save, so the custom folder's lists are rebuilt
      // with the file already written.
      if (GAME_TypedFileName(GameTypedText, name, OVERLAY_TYPED_SIZE) && LEVEL_Save(name)) PACK_RescanCustom();
      break;
    }
    case OVERLAY_LOAD: {
      char16_t name[OVERLAY_TYPED_SIZE];
      // A name that cleans down to nothing skips the load without a log line; only a load that was
      // tried and failed is logged.
      if (GAME_TypedFileName(GameTypedText, name, OVERLAY_TYPED_SIZE) && !LEVEL_LoadNamed(name))
        LOG_Write("Level not loaded : %s", GameTypedText);
      break;
    }
    case OVERLAY_FOLDER: {
      char16_t name[OVERLAY_TYPED_SIZE];
      if (GAME_TypedFileName(GameTypedText, name, OVERLAY_TYPED_SIZE))
        std::snprintf(GameEditorFolder, sizeof GameEditorFolder, "%s", UTF_ToUtf8(name).c_str());
      break;
    }
    case OVERLAY_SHAPE:
      // The map editor was given BOARD_Map itself, so the new shape is already in place; these
      // calls make the level, the room and the board follow it.
      LEVEL_CaptureBoard();
      LEVEL_TrimToShape();
      ROOM_Setup();
      BOARD_StartLevel(-1, false);
      break;
    case OVERLAY_BACKGROUND: {
      BgLayer* layer = BgEdited;
      if (layer) GAME_TypedTextureName(GameTypedText, layer->texture, sizeof layer->texture);
      break;
    }
    case OVERLAY_CLEAR:
      BOARD_Clear();
      break;
    default:
      break;
  }
}

// The shape dialog is the one that changes the board while it is open, so it alone has something
// to put back. The text dialogs work on the typed text until they are confirmed.
void Cancel(int32_t mode) {
  if (mode != OVERLAY_SHAPE) return;
  LevelKind = GameSavedLevelKind;
  BOARD_Map = GameSavedBoardMap;
}

}  // namespace

/*---- the play screen ----*/

void GAME_UpdatePlayScreen() {
  ROOM_UpdateDanger();
  SCORE_DrawPopups();
  PUZZLE_CheckImpossible();
  HUD_Frame();
}

void GAME_ArcadeResult() {
  TEXT_SetBox(0.0f, 0.38f, 1.0f, 1.0f);
  TEXT_DrawA("T_IGT26", 1.0f, 0.85f, 1.0f, 'c');
  TEXT_SetBox(0.0f, 0.45f, 1.0f, 0.55f);
  TEXT_DrawBoxFrame(1.0f, UI_FRAME_WINDOW);
  TEXT_SetParamInt(1, PlayState.score);
  // Parameter 2 is set only when the second of the two texts below will be drawn. A missing record
  // counts as 0.
  if (!HudState.newBest) {
    const int32_t* best = PLAYER_ArcadeBest(CurrentPlayer, PACK_CurrentArcadeIndex);
    TEXT_SetParamInt(2, best ? *best : 0);
  }
  TEXT_SetBox(0.0f, 0.5f, 1.0f, 1.0f);
  TEXT_DrawA(HudState.newBest ? "T_IGT27" : "T_IGT28", 1.0f, 0.55f, 0.7f, 'c');
  UI_SetScale(0.38f);
  if (UI_Button(UiButton{nullptr, 0, "T_IGT08", 0.5f, 0.63f, 0.1f, 0})) GAME_RequestMode(GAME_MODE_ARCADE_SELECT);
}

void GAME_EditorDialogs() {
  ROOM_UpdateDanger();
  SCORE_DrawPopups();
  HUD_Frame();
  // Read after HUD_Frame, whose hooks can change the mode. The local copy then serves the whole
  // frame, including Confirm and Cancel.
  const int32_t mode = GameMode;
  const DialogDef* d = nullptr;
  for (const DialogDef& def : kDialogs)
    if (def.mode == mode) d = &def;
  // A mode without a row in the table gets the play screen alone.
  if (!d) return;
  TEXT_SetBox(0.0f, d->titleY, 1.0f, 1.0f);
  TEXT_DrawA(d->title, 1.0f, 0.55f, 0.7f, 'c');
  bool confirmed = false;
  // A confirm label is what marks a text dialog; the shape and clear dialogs have none and draw
  // their own buttons.
  if (d->confirm) {
    // A name with nothing but blanks is no name: the dialog refuses it.
    char cleaned[OVERLAY_TYPED_SIZE];
    // The cleaned texture name is thrown away; only the result matters here, and Confirm builds
    // the name again. For file names this tests just the trimmed length, so Confirm still checks
    // what the cleaner leaves.
    const bool usable = mode == OVERLAY_BACKGROUND ? GAME_TypedTextureName(GameTypedText, cleaned, sizeof cleaned)
                                                   : Trimmed(GameTypedText).size() > 0;
    confirmed = TextDialog(*d, usable);
  } else if (mode == OVERLAY_SHAPE) {
    EDIT_BoardMap(0.5f, 0.48f, 0.18f, &BOARD_Map, true);
    UI_SetScale(0.4f);
    Button(kConfirm, "OK", 0.6f, 0.9f, 0.25f);
    Button(kCancel, "CANCEL", 0.4f, 0.9f, 0.25f);
    confirmed = WidgetState.clickedId == kConfirm;
  } else {
    UI_SetScale(0.5f);
    Button(kConfirm, "CLEAR", 0.65f, 0.55f, 0.2f);
    Button(kCancel, "CANCEL", 0.35f, 0.55f, 0.2f);
    confirmed = WidgetState.clickedId == kConfirm;
  }
  if (confirmed) {
    Confirm(mode);
    GameMode = GAME_MODE_PLAY;   // a direct store
  } else if (WidgetState.clickedId == kCancel) {
    Cancel(mode);
    GameMode = GAME_MODE_PLAY;   // a direct store
  }
}

/*---- tips ----*/

bool GAME_ChooseTip() {
  if (PACK_CustomInPlay || TitleState.bonusInPlay || HudHideTips() || GameKind == 0) return false;
  int32_t tip = 0;
  if (GameKind == 3) {
    tip = OVERLAY_ARCADE_TIP;
  } else {
    const int32_t index = PACK_CurrentLevelIndex;
    // Index 0 gives tip 1 and index 14 gives tip 15; index 15 shows tip 12 again, and from 16 on
    // there is none.
    if (index >= 0 && index < kTipCount) tip = index + 1;
    else if (index == kLastTipIndex) tip = kRepeatedTip;
    else return false;
  }
  // Restarting the same level gives the same number, so its tip does not come up twice in a row.
  if (tip == TitleState.lastTip) return false;
  char page[PAGE_NAME_SIZE];
  std::snprintf(page, sizeof page, "PAG_TIP%02d", (int)tip);
  // A missing page would be a fatal report in the middle of play: no tip instead.
  if (!LMO_HasCID(page)) {
    LOG_Write("Tip page %s is missing", page);
    return false;
  }
  // Remembered only once the page is known to exist, so a missing page does not count as shown.
  TitleState.lastTip = tip;
  // From here the tip counts as showing. Both buffers have PAGE_NAME_SIZE bytes, so the copy takes
  // the NUL along.
  std::memcpy(O.tipPage, page, sizeof page);
  O.tipAlpha = 0.0f;
  O.tipClosing = 0;
  return true;
}

bool GAME_TipShowing() { return O.tipPage[0] != 0; }

void GAME_DrawTip() {
  // Outside play mode the fade stands still with the page name kept, and goes on when play mode
  // returns.
  if (!O.tipPage[0] || GameMode != GAME_MODE_PLAY) return;
  // At 60 frames a second the step is about 0.033, so a full fade takes some 30 frames.
  const float step = OVERLAY_TIP_RATE * FrameTimer.smoothedFrameSeconds;
  if (O.tipClosing) {
    O.tipAlpha -= step;
    if (O.tipAlpha <= 0.0f) {
      // Clearing the name first ends the overlay: later frames return at the top, so HUD_StartPlay
      // runs once per tip.
      O.tipPage[0] = 0;
      O.tipAlpha = 1.0f;
      HUD_StartPlay();
      return;
    }
  } else {
    O.tipAlpha = O.tipAlpha + step < 1.0f ? O.tipAlpha + step : 1.0f;
  }
  const float dim = kTipDim * O.tipAlpha;
  DEV_SetTexture(TEX_Find("TEX_FX_WHITE"), 0);
  DEV_SetBlend(3);
  QUAD_SetDepth(0.0003f);
  QUAD_SetRect(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD_ResetUV();
  QUAD_SetColour(dim, dim, dim, 1.0f);
  QUAD_Draw();
  PAGE_SetAlpha(O.tipAlpha);
  const int32_t result = PAGE_Show(O.tipPage, false);
  // The page alpha is shared, so it goes back to full; otherwise later pages would be drawn at the
  // tip's fade.
  PAGE_SetAlpha(1.0f);
  // Results 1 and 2 both start the fade-out. Result 2 also sets the player's hideTips, which makes
  // GAME_ChooseTip refuse from then on.
  if (result == 1 || result == 2) O.tipClosing = 1;
  if (result == 2 && CurrentPlayer) CurrentPlayer->hideTips = 1;
}

/*---- typed text ----*/

void GAME_TextEntry(float y, float size, const char* prefix, int32_t maxLength) {
  TEXT_SetBox(0.0f, y - 0.06f, 1.0f, y + 0.06f);
  TEXT_DrawBoxFrame(1.0f, UI_FRAME_WINDOW);
  // Wider than the screen on both sides but still centred on 0.5, which leaves a long line room
  // around the same middle.
  TEXT_SetBox(-0.5f, y, 1.5f, 1.0f);
  // The buffer holds 31 characters whatever a caller asks.
  const int32_t limit = (maxLength < OVERLAY_TYPED_SIZE ? maxLength : OVERLAY_TYPED_SIZE) - 1;
  // The length is shared state set elsewhere too, so a value outside the buffer is dropped to 0
  // before it is used as an index.
  if (GameTypedLength < 0 || GameTypedLength > OVERLAY_TYPED_SIZE - 1) GameTypedLength = 0;
  GameTypedText[GameTypedLength] = 0;
  if (GameTypedLength < limit) {
    // Windows key codes for letters and digits equal their ASCII capitals and digits, so the code
    // is stored as the character and letters come out in upper case.
    for (int32_t k = 'A'; k <= 'Z'; k++)
      if (KeyState.pressed[k]) AppendTyped((char)k, limit);
    for (int32_t k = '0'; k <= '9'; k++)
      if (KeyState.pressed[k]) AppendTyped((char)k, limit);
    if (KeyState.pressed[VK_SPACE]) AppendTyped(' ', limit);
  }
  // Outside the limit test above, so a full field can still be shortened.
  if (KeyState.pressed[VK_BACK] && GameTypedLength > 0) GameTypedText[--GameTypedLength] = 0;
  char shown[OVERLAY_TYPED_SIZE * 2 + 16];
  GAME_TextEntryLine(prefix, shown, sizeof shown);
  TEXT_DrawA(shown, 1.0f, 1.5f * size, 1.7f * size, 'c');
}

void GAME_TextEntryLine(const char* prefix, char* out, size_t size) {
  if (!out || size == 0) return;
  // The caret blinks once a second, and hides while the screen fades away.
  const bool caret = (((int32_t)(GameModeClock * 16.0f)) & 8) == 0 && !GameFadePending;
  // The clock times 16 has bit 8 clear for the first half second and set for the next: at 0.25 s
  // the value is 4 and the caret shows, at 0.75 s it is 12 and the markup hides it. Prefix "A" and
  // text "B" give "A-B?".
  if (prefix) std::snprintf(out, size, caret ? "%s-%s?" : "%s-%s~H1?", prefix, GameTypedText);
  else std::snprintf(out, size, caret ? "%s?" : "%s~H1?", GameTypedText);
}

bool GAME_TypedFileName(const char* typed, char16_t* out, size_t cap) {
  if (!out || cap == 0) return false;
  const std::u16string name = UTF_FromUtf8(Trimmed(typed).c_str());
  UTF_SafeFileName(name.c_str(), out, cap, (size_t)(OVERLAY_TYPED_SIZE - 1));
  return out[0] != 0;
}

bool GAME_TypedTextureName(const char* typed, char* out, size_t cap) {
  if (!out || cap == 0) return false;
  std::string name = Trimmed(typed);
  for (char& c : name)
    if (c == ' ') c = '_';
  // A typed " my sky " arrives here as "my_sky"; a longer name is cut to cap - 1 characters.
  std::snprintf(out, cap, "%s", name.c_str());
  return out[0] != 0;
}

void GAME_SetTypedText(const char* text) {
  std::snprintf(GameTypedText, sizeof GameTypedText, "%s", text ? text : "");
  // The length is taken from the text after the cut, since GAME_TextEntry writes a NUL at that
  // index and would otherwise chop or extend the text.
  GameTypedLength = (int32_t)std::strlen(GameTypedText);
}

void GAME_ConnectHud() {
  // The hooks read the current player, mode and pack when they are called, so they need no new
  // connection when those change.
  HudHooks& h = HUD_Hooks;
  h.gameMode = HudMode;
  h.setMode = GAME_SetMode;
  h.requestMode = GAME_RequestMode;
  h.resetModeClock = HudResetClock;
  h.chooseTip = GAME_ChooseTip;
  h.drawTip = GAME_DrawTip;
  h.tipShowing = GAME_TipShowing;
  h.hideTips = HudHideTips;
  h.levelRecord = HudLevelRecordOf;
  h.arcadeBest = HudArcadeBest;
  h.arcadeTitle = HudArcadeTitle;
  h.nextLevel = HudNextLevel;
  h.rememberLevel = HudRememberLevel;
  h.customInPlay = HudCustom;
  h.bonusInPlay = HudBonus;
  h.packStars = PROGRESS_GetStars;
  h.formatTime = GAME_FormatTime;
}
