// The players pages: the welcome and create pages, the delete page and the
// select page with its list of names, one frame at a time in page slot 0;
// and the options page's view of the current player. The title runs them.
#include "game/player.h"

#include <cstdio>
#include <cstring>

#include "shell/err.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/utf.h"
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/options.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

constexpr int32_t PLAYER_PAGE_SLOT = 0;
constexpr int32_t PLAYER_SELECT_BOXES = 10;
constexpr float PLAYER_LINE_FACTOR = 0.07f;     // a name line's height per unit of the element's y size
constexpr float PLAYER_HIT_ACROSS = 0.5f;
constexpr float PLAYER_HIT_DOWN = 0.025f;

void PLAYER_SetDisabled(const char* name, bool disabled) {
  if (PageText* t = PAGE_FindText(name, PLAYER_PAGE_SLOT)) t->disabled = disabled ? 1 : 0;
}

void PLAYER_WriteCurrent() {
  if (CurrentPlayer) REG_WriteWideString(PLAYER_REG_CURRENT, CurrentPlayer->name);
}

// The create page (the welcome page for the very first player): the typed
// name, cleaned, is the new record's name; true when a player became current.
bool PLAYER_CreatePage() {
  PlayerRecord* record = CreatingPlayer;
  TEXT_SetParamText(1, SYS_ProductName);
  PAGE_Load(PlayerWelcome ? "PAG_PIWELCOME" : "PAG_PICREATE", PLAYER_PAGE_SLOT, true, false, false);
  PageText* field = PAGE_FindText("Name", PLAYER_PAGE_SLOT);
  if (field) UTF_Copy(field->text, PAGE_TEXT_SIZE, record->name);
  PLAYER_SetDisabled("cancel", PlayerCount < 2);
  PLAYER_SetDisabled("create", !record->name[0]);
  int32_t result = PAGE_Run(PLAYER_PAGE_SLOT);
  if (field) {
    char16_t cleaned[PLAYER_NAME_SIZE];
    PLAYER_CleanName(field->text, cleaned, PLAYER_NAME_SIZE);
    memset(record->name, 0, sizeof record->name);
    UTF_Copy(record->name, PLAYER_NAME_SIZE, cleaned);
  }
  const bool acceptable = record->name[0] && !PLAYER_NameTaken(record);
  PLAYER_SetDisabled("create", !acceptable);
  if (acceptable && KeyState.pressed[VK_RETURN]) {
    result = 1;
    if (!UI_PlayType()) UI_PlayClick();
  }
  if (result == 1) {
    // The creation ends first: a record still being created is never saved.
    CreatingPlayer = nullptr;
    if (PLAYER_NameTaken(record)) {
      char16_t name[PLAYER_NAME_SIZE];
      UTF_Copy(name, PLAYER_NAME_SIZE, record->name);
      // Its own record only: the other player's file stays.
      PLAYER_Delete(record, false);
      CurrentPlayer = PLAYER_Find(name);
    } else if (!record->name[0]) {
      PLAYER_Delete(record, false);
    } else {
      CurrentPlayer = record;
      PLAYER_Save(record);
      PLAYER_Apply();
    }
    UI_Reset();
    if (!CurrentPlayer) return false;
    PlayerWelcome = 0;
    return true;
  }
  if (result == 2) {
    UI_Reset();
    CreatingPlayer = nullptr;
    PLAYER_Delete(record, false);
  }
  return false;
}

void PLAYER_DeletePageRun() {
  if (PAGE_Load("PAG_PIDELETE", PLAYER_PAGE_SLOT, true, false, false)) {
    PageText* name = PAGE_FindText("Name", PLAYER_PAGE_SLOT);
    if (name) UTF_Copy(name->text, PAGE_TEXT_SIZE, CurrentPlayer ? CurrentPlayer->name : u"");
  }
  const int32_t result = PAGE_Run(PLAYER_PAGE_SLOT);
  if (result == 1) {
    UI_Reset();
    if (CurrentPlayer) PLAYER_Delete(CurrentPlayer, true);
    PlayerDeletePage = 0;
  } else if (result == 2) {
    UI_Reset();
    PlayerDeletePage = 0;
  }
}

// The select page laid out for the players there are: the list between the
// heading and the buttons grows by one line a player.
void PLAYER_StretchSelectPage() {
  PageText* name = PAGE_FindText("name", PLAYER_PAGE_SLOT);
  if (!name) return;
  const float y = name->y;
  const float d = name->ys * PLAYER_LINE_FACTOR * (float)(PlayerCount - 1) / 2.0f;
  char box[16];
  for (int32_t i = 1; i <= PLAYER_SELECT_BOXES; i++) {
    snprintf(box, sizeof box, "box%d", (int)i);
    PagePic* pic = PAGE_FindPic(box, PLAYER_PAGE_SLOT);
    if (!pic) continue;
    if (pic->y - pic->hh <= y && y <= pic->y + pic->hh) pic->hh += d;
    else if (pic->y >= y) pic->y += d;
    else pic->y -= d;
  }
  for (const char* up : {"title", "heading", "name"})
    if (PageText* t = PAGE_FindText(up, PLAYER_PAGE_SLOT)) t->y -= d;
  for (const char* down : {"create", "delete", "select"})
    if (PageText* t = PAGE_FindText(down, PLAYER_PAGE_SLOT)) t->y += d;
  name->text[0] = 0;
}

// The names, one line each under the "name" element; a click picks one, a
// double click picks it and leaves the page (true).
bool PLAYER_DrawNames(const PageText* element) {
  bool chosen = false;
  const float x = element->x + PageTransform.offsetX;
  const float line = element->ys * PLAYER_LINE_FACTOR;
  float y = element->y + PageTransform.offsetY + 0.1f * line;
  for (int32_t i = 0; i < PlayerCount; i++, y += line) {
    PlayerRecord* record = &PlayerTable[i];
    const float shade = record == CurrentPlayer ? 1.0f : 0.5f;
    FONT_Select(element->font);
    TEXT_SetBox(x - 0.5f, y - line / 2.0f, x + 0.5f, y + line / 2.0f);
    if (element->rotation != 0.0f) TEXT_SetRotation(element->rotation, x, y);
    if (element->blend != -1) TEXT_SetBlend(element->blend);
    TEXT_SetColour(element->red * shade, element->green * shade, element->blue * shade);
    // A name is shown as typed: never looked up or expanded.
    TEXT_DrawLiteral(record->name, element->alpha, element->xs, element->ys, 'C');
    FONT_Select(0);
    const bool over = MouseState.x > x - PLAYER_HIT_ACROSS && MouseState.x < x + PLAYER_HIT_ACROSS &&
                      MouseState.y > y - PLAYER_HIT_DOWN && MouseState.y < y + PLAYER_HIT_DOWN;
    if (!over || !MouseState.button[MOUSE_LEFT].justPressed) continue;
    if (record != CurrentPlayer) {
      PLAYER_Save(nullptr);
      CurrentPlayer = record;
      UI_PlayClick();
    }
    if (MouseState.doubleClick) chosen = true;
  }
  return chosen;
}

bool PLAYER_SelectPage() {
  if (PAGE_Load("PAG_PISELECT", PLAYER_PAGE_SLOT, true, false, false)) PLAYER_StretchSelectPage();
  PLAYER_SetDisabled("create", PlayerCount >= PLAYER_MAX);
  bool chosen = false;
  switch (PAGE_Run(PLAYER_PAGE_SLOT)) {
    case 1:
      UI_Reset();
      PLAYER_Save(nullptr);
      if (PlayerRecord* record = PLAYER_New()) CreatingPlayer = CurrentPlayer = record;
      return false;
    case 2:
      UI_Reset();
      if (CurrentPlayer) PlayerDeletePage = 1;
      break;
    case 3:
      UI_Reset();
      chosen = CurrentPlayer != nullptr;
      break;
    default:
      break;
  }
  if (const PageText* element = PAGE_FindText("name", PLAYER_PAGE_SLOT)) chosen |= PLAYER_DrawNames(element);
  return chosen;
}

}  // namespace

bool PLAYER_Screen() {
  bool chosen = false;
  if (PlayerCount == 0 && !CreatingPlayer) CreatingPlayer = PLAYER_New();
  if (CreatingPlayer) {
    chosen = PLAYER_CreatePage();
  } else {
    if (PlayerDeletePage) PLAYER_DeletePageRun();
    else chosen = PLAYER_SelectPage();
    // Every frame of these pages ends with a current player when there is one.
    if (!CurrentPlayer && PlayerCount > 0 && !CreatingPlayer) {
      CurrentPlayer = &PlayerTable[0];
      PLAYER_WriteCurrent();
    }
  }
  if (chosen) {
    MouseState.button[MOUSE_LEFT].justPressed = 0;
    MouseState.doubleClick = 0;
    if (CurrentPlayer) {
      PLAYER_Apply();
      PLAYER_WriteCurrent();
    }
  }
  return chosen;
}

bool PLAYER_OptionsPlayer(OptionsPlayer* out) {
  if (!out || !CurrentPlayer) return false;
  out->hideTips = &CurrentPlayer->hideTips;
  out->soundVolume = &CurrentPlayer->soundVolume;
  out->musicVolume = &CurrentPlayer->musicVolume;
  return true;
}
