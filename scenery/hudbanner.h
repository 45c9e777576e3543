// The small pieces drawn over play: the GO sign when play starts, the arcade
// level-up banner, the warning of an incoming wave, the arrows of a held
// block's free push directions, and the swaying menu panel with its menu
// button, which pauses the game. The HUD frame draws them; the front end
// draws the move hint in every game mode.
#pragma once
#include <cstdint>

constexpr float HUD_GO_SECONDS = 1.8f;
constexpr float HUD_HINT_HOLD_SECONDS = 0.5f;   // a block held this long shows its arrows
constexpr float HUD_HINT_FADE_SECONDS = 0.2f;
constexpr float HUD_MENU_BUTTON_DEPTH = 0.0001f;
constexpr float HUD_MENU_BUTTON_REACH = 0.05f;  // the button takes the mouse this near its centre

struct HudBannerStateRec {
  // Armed by the level-up banner's end and in the lower half of every warning
  // second; the alarm sounds as the upper half begins.
  uint8_t waveAlarm = 0;
};
extern HudBannerStateRec HudBannerState;

void HUD_DrawGo();
void HUD_DrawLevelUp();
void HUD_DrawWarning();
void HUD_DrawMoveHint();
void HUD_DrawMenuPanel();
// The menu button at (x, y) with the hover growth size. The pull d toward a
// corner is taken and not used, as by every caller.
void HUD_DrawMenuButton(float x, float y, float size, float d);

// The screen quad set up for a sprite: the texture bound with the blend,
// the depth, the rectangle of half size (hw, hh) about (cx, cy), UVs 0..1.
void HUD_SetSprite(int32_t texture, int32_t blend, float depth, float cx, float cy, float hw, float hh);
// A panel light at (cx, cy): turned by angle about (px, py), then spun by
// twice the game clock about its own centre; a fresh random size each call.
void HUD_DrawPanelLight(float cx, float cy, float angle, float px, float py);
