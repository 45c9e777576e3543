// The widgets and their one shared state. Each widget is one function that
// tests the mouse, draws itself and ends with UI_NextWidget; the press
// belongs to the widget number under the mouse when the button went down.
#include "ui/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/edit.h"
#include "ui/text.h"

// Runs a screen's controls as plain calls made anew every frame, keeping what must outlast a call
// in one shared record. UI_BeginFrame restarts the numbering and saves the held press. A control
// then works out its box, tests the mouse, draws through the small helpers and hands over to
// UI_NextWidget. Press, drag and highlight are keyed by that running number, so the calls must
// come in the same order from frame to frame. A control that takes the mouse hides it from later
// buttons and checkboxes through mouseTaken. A click reaches the caller as a return value and
// through the radio variable or clickedId.
WidgetStateRec WidgetState = {
  1, -1, -1, {}, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0.0f, -1, -1, -1, 0, nullptr, 0.0f, 0, 0, 0, {}, {}, 0.0f, 0.0f,
  0.0f, 1,
};

namespace {

// Levels of a widget's highlight. A click jumps to a fired level above the hover level, and easing
// then brings it back down.
constexpr float kRest = 1.0f, kHover = 1.1f, kFired = 1.4f, kImageFired = 1.7f;
constexpr float kEaseSeconds = 0.05f;
constexpr float kCaretPeriod = 0.4f;
constexpr float kHalfPi = 1.5707964f;

float (*WindowScrollHook)() = nullptr;

WidgetStateRec& W = WidgetState;

// The highlight slot of the current widget, as a reference, so callers can assign to it. A number
// out of range falls back to slot 0 instead of reaching past the array.
float& Highlight() { return W.highlight[W.number >= 0 && W.number < UI_MAX_WIDGETS ? W.number : 0]; }

void Ease(float target) {
  // The share of the remaining distance covered this frame. A frame of 0.0125 s gives 0.25, so a
  // highlight going from 1.0 to 1.1 reaches 1.025. The cap at 1 keeps a long frame from
  // overshooting the target.
  const float k = std::min(1.0f, FrameTimer.smoothedFrameSeconds / kEaseSeconds);
  Highlight() += (target - Highlight()) * k;
}

// The hover sound plays on the frame a widget's hovering begins.
void HoverSound() {
  // Must run before Ease, which would lift the highlight out of this narrow band. The 0.001 of
  // slack is there because easing back approaches 1 without quite reaching it. A widget that has
  // just fired stands at 1.4 or more and stays silent here.
  if (Highlight() >= 1.0f && Highlight() <= 1.001f) UI_PlayHover();
}

bool LeftDown() { return MouseState.button[MOUSE_LEFT].down != 0; }
bool LeftPressed() { return MouseState.button[MOUSE_LEFT].justPressed != 0; }
// Later code no longer sees this frame's press.
void ConsumePress() { MouseState.button[MOUSE_LEFT].justPressed = 0; }

// Strictly inside the box about (x, y), with the mouse turned by -angle about its centre.
bool MouseInside(float x, float y, float hw, float hh, float angle) {
  // Works on copies, so the turn for one widget does not disturb the shared mouse position for the
  // next.
  float mx = MouseState.x, my = MouseState.y;
  if (angle != 0.0f) QUAD_RotateMouse(angle, x, y, &mx, &my);
  return mx > x - hw && mx < x + hw && my > y - hh && my < y + hh;
}

void Shortcut(int32_t shortcut, int32_t* radio, int32_t id) {
  // Zero means no shortcut and is ruled out first; otherwise such a widget would match whenever
  // the pressed key reads 0.
  if (shortcut == 0 || shortcut != KeyState.keyPressedThisFrame) return;
  if (radio) *radio = id;
  else W.clickedId = id;
}

// With a radio variable the id goes there and clickedId stays untouched. Without one it goes to
// clickedId, which lasts only until the next UI_BeginFrame.
void Fire(int32_t* radio, int32_t id, float highlight) {
  UI_PlayClick();
  Highlight() = highlight;
  if (radio) *radio = id;
  else W.clickedId = id;
}

// A box of the bound texture; corners turned about (px, py) by angle.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, float angle, float px,
          float py) {
  // The corners must be set before the turn, since the turn acts on the corners already in place.
  QUAD_SetRect(x0, y0, x1, y1);
  QUAD_SetUV(u0, v0, u1, v1);
  if (angle != 0.0f) QUAD_RotateAbout(angle, px, py);
  QUAD_Draw();
}

// The settings hold for the quads that follow, so one call serves several slices or boxes. Drawing
// a button or a text in between calls for a new Bind.
void Bind(int32_t texture, int32_t blend, float depth) {
  DEV_SetTexture(texture, 0);
  DEV_SetBlend(blend);
  QUAD_SetDepth(depth);
}

// A plain box of the white texture in one grey.
void Box(float x0, float y0, float x1, float y1, float grey, float alpha) {
  QUAD_SetColour(grey, grey, grey, alpha);
  Quad(x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}

// The result tells whether a sample was set, not whether a voice was found to play it.
int32_t PlaySample(int32_t sample) {
  if (!sample) return 0;
  const int32_t handle = SND_Play(sample, false, -1, 1.0f, 0.0f);
  SND_SetGroup(SND_GROUP_INTERFACE, handle);
  return 1;
}

}  // namespace

/*---- frame and state --------------------------------------------------------*/

UiDrawnButton UI_DrawnButtons[UI_DRAWN_BUTTONS];
// Only entries below this count belong to the current frame; those above it may still hold buttons
// of earlier frames.
int32_t UI_DrawnButtonCount = 0;
uint32_t UI_FrameSerial = 0;

void UI_BeginFrame() {
  UI_FrameSerial++;
  UI_DrawnButtonCount = 0;
  W.rotation = 0.0f;
  // Saved before the press is cleared below, so the release frame still knows its owner. If widget
  // 5 was held and the button is now up, this becomes 5 while pressed becomes -1, and UI_Button
  // fires on that pair.
  W.pressedAtFrameStart = W.pressed;
  W.scale = 1.0f;
  W.clickedId = 0;
  W.number = 1;
  if (!LeftDown()) W.pressed = -1;
  W.mouseTakenLastFrame = W.mouseTaken;
  W.mouseTaken = 0;
  W.inputBlocked = 0;
  // A frame that drew no edit field ends the editing.
  if (W.editDrawn == 0) {
    W.editFocus = -1;
    W.caret = -1;
    W.editedText = nullptr;
  } else {
    // The edit field has to set this again during the frame to keep its focus. Two frame starts
    // with no field drawn between them end the editing.
    W.editDrawn = 0;
  }
  W.caretTimer += FrameTimer.scaledFrameSeconds;
  if (W.caretTimer > kCaretPeriod) W.caretTimer = 0.0f;
}

// The disabled flags and the sounds stay as they were. The numbering restarts through
// UI_BeginFrame, so a call between two widgets would give the later ones the numbers of earlier
// ones.
void UI_Reset() {
  W.alpha = 1.0f;
  W.tooltipFade = 0.0f;
  for (float& h : W.highlight) h = kRest;
  W.sliderDrag = -1;
  W.editFocus = -1;
  UI_BeginFrame();
}

// A null name gives sample 0, which PlaySample treats as silence. UI_FrameSerial goes up by two
// here, as UI_Reset begins a frame as well.
void UI_SetSounds(const char* hover, const char* click, const char* type) {
  W.hoverSound = hover ? SND_Find(hover) : 0;
  W.clickSound = click ? SND_Find(click) : 0;
  W.typeSound = type ? SND_Find(type) : 0;
  UI_BeginFrame();
  UI_Reset();
}

bool UI_PlayHover() { return PlaySample(W.hoverSound) != 0; }
bool UI_PlayClick() { return PlaySample(W.clickSound) != 0; }
bool UI_PlayType() { return PlaySample(W.typeSound) != 0; }

void UI_SetAlpha(float alpha) { W.alpha = alpha; }
void UI_SetScale(float scale) { W.scale = scale; }
void UI_SetRotation(float angle) { W.rotation = angle; }
void UI_SetInputBlocked(bool blocked) { W.inputBlocked = blocked; }

// Stays in force over widgets and frames until set again. Only UI_Button heeds clickableAnyway;
// image buttons and checkboxes ignore the mouse whenever disabled is set.
void UI_SetDisabled(bool disabled, bool clickableAnyway) {
  W.disabled = disabled;
  W.clickableAnyway = clickableAnyway;
}

int32_t UI_NextWidget() {
  W.tooltip[0] = 0;
  W.rotation = 0.0f;
  W.number++;
  const int32_t advanced = W.number;
  // Numbering starts at 1, so the 100th widget gets 0 and the 101st gets 1 again, sharing
  // highlight, press and drag with the first. Keep a frame within 100 widgets.
  if (W.number >= UI_MAX_WIDGETS) W.number = 0;
  return advanced;
}

/*---- widgets ----------------------------------------------------------------*/

bool UI_Button(UiButton b) {
  const float s = W.scale;
  // 1. As wide as its label.
  TEXT_SetBox(-1.0f, 0.0f, 2.0f, 1.0f);
  float labelWidth = 0.0f;
  // Measured at the unscaled letter size; the scale is applied to the result below.
  TEXT_MeasureA(b.label, 1.32f, 1.76f, &labelWidth, nullptr, nullptr, 0, nullptr);
  b.width = labelWidth;
  // The last 0.005 is not scaled. A label 0.2 wide gives a half width of 0.141 at scale 1 and
  // 0.277 at scale 2.
  const float hw = s * (labelWidth * 0.5f + 0.036f) + 0.005f, hh = s * 0.072f;
  // A button past the table still draws and works; it just leaves no record.
  if (UI_DrawnButtonCount < UI_DRAWN_BUTTONS) {
    UiDrawnButton& d = UI_DrawnButtons[UI_DrawnButtonCount++];
    // Cuts the label to 31 characters and the terminator, and stores a null label as an empty one.
    std::snprintf(d.label, sizeof d.label, "%s", b.label ? b.label : "");
    d.x = b.x;
    d.y = b.y;
    d.hw = hw;
    d.hh = hh;
    d.labelWidth = labelWidth * s;
    d.disabled = W.disabled;
  }
  // 2.
  Shortcut(b.shortcut, b.radio, b.id);
  // 3, 4. While one widget holds the press, no other button hovers.
  bool fired = false;
  W.hovered = 0;
  if (!W.mouseTaken && !W.inputBlocked && MouseInside(b.x, b.y, hw, hh, W.rotation)) {
    // Taken even by a disabled button, so a button or checkbox drawn later under the same spot
    // does not react through it.
    W.mouseTaken = 1;
    if ((W.pressedAtFrameStart == -1 || W.pressedAtFrameStart == W.number) && (!W.disabled || W.clickableAnyway)) {
      W.hovered = 1;
      if (LeftDown()) {
        // Needs the press to begin here: dragging a held button onto the widget does not arm it.
        // Releasing elsewhere fires nothing, because firing also needs the mouse inside.
        if (W.pressed == -1 && LeftPressed()) W.pressed = W.number;
      } else if (W.pressedAtFrameStart == W.number) {
        Fire(b.radio, b.id, kFired);
        fired = true;
      } else if (W.pressedAtFrameStart == -1) {
        UI_UpdateTooltip();
      }
      HoverSound();
      Ease(kHover);
    }
  }
  // Also reached by a disabled button under the mouse, as hovered stays 0 for it.
  if (!W.hovered) Ease(kRest);
  // 5.
  const bool selected = b.radio && *b.radio == b.id;
  UI_DrawButton(0, W.number, b.x, b.y, hw, hh, W.rotation, W.hovered, selected, W.disabled, b.radio != nullptr);
  // 6.
  if (W.hovered && LeftDown()) TEXT_SetColour(0.35f, 0.45f, 0.35f);
  else if (W.hovered) TEXT_SetColour(0.44f, 0.55f, 0.44f);
  else if (selected) TEXT_SetColour(0.4f, 0.45f, 0.4f);
  else TEXT_SetColour(0.5f, 0.5f, 0.5f);
  TEXT_SetBox(b.x, b.y, -100.0f, 0.0f);
  // Turned about the button's own centre, so the label stays on the slices, which turn about the
  // same point.
  TEXT_SetRotation(W.rotation, b.x, b.y);
  TEXT_DrawA(b.label, W.alpha * (W.disabled ? 0.5f : 1.0f), 1.32f * s, 1.76f * s, 'c');
  W.hovered = 0;
  UI_NextWidget();
  return fired;
}

bool UI_ImageButton(int32_t* radio, int32_t id, int32_t offTexture, int32_t onTexture, float x, float y, float hw,
                    float hh, int32_t shortcut, bool flip, bool turn) {
  const float s = W.scale;
  // 1. A negative half height: square on a 4:3 screen.
  hh = hh < 0.0f ? s * hw * 4.0f / 3.0f : s * hh;
  // Must follow the line for hh, which uses the unscaled hw. With hw 0.06, scale 2 and a negative
  // hh, the half sizes become 0.12 and 0.16; the other order would apply the scale twice.
  hw = s * hw;
  // 2.
  Shortcut(shortcut, radio, id);
  // 3.
  bool fired = false;
  int32_t texture = offTexture;
  // The choice already held by the radio variable takes no mouse and no click, and only shows its
  // on texture.
  if (!W.disabled && !W.inputBlocked && MouseInside(x, y, hw, hh, W.rotation) && !(radio && *radio == id)) {
    W.mouseTaken = 1;
    if (LeftPressed()) {
      // Keeps a widget drawn later in this frame from acting on the same press.
      ConsumePress();
      Fire(radio, id, kImageFired);
      fired = true;
    }
    HoverSound();
    texture = onTexture;
    Ease(kHover);
  } else {
    Ease(kRest);
    if (radio && *radio == id) texture = onTexture;
  }
  // 4.
  const float g = W.disabled ? 0.3f : 0.5f;
  Bind(texture, -1, UI_DEPTH);
  QUAD_SetColour(g, g, g, W.alpha);
  QUAD_SetRect(x - hw, y - hh, x + hw, y + hh);
  // Swaps only the u ends, which mirrors the image left to right. The slider gets its left arrow
  // this way from the right one.
  if (flip) QUAD_SetUV(0.99f, 0.01f, 0.01f, 0.99f);
  else QUAD_SetUV(0.01f, 0.01f, 0.99f, 0.99f);
  if (turn) QUAD_Rotate(kHalfPi);
  if (W.rotation != 0.0f) QUAD_RotateAbout(W.rotation, x, y);
  QUAD_Draw();
  UI_NextWidget();
  return fired;
}

int32_t UI_Checkbox(int32_t* value, float x, float y, float size) {
  const float hw = size * 0.072f, hh = hw * 4.0f / 3.0f;
  // The checkbox alone tests the mouse as it is, unturned.
  if (!W.mouseTaken && !W.disabled && !W.inputBlocked && MouseInside(x, y, hw, hh, 0.0f)) {
    W.mouseTaken = 1;
    // Without a value there is nothing to toggle, and the box draws as off.
    if (LeftPressed() && value) {
      UI_PlayClick();
      *value = *value == 0 ? 1 : 0;
    } else {
      UI_UpdateTooltip();
    }
  }
  const bool on = value && *value != 0;
  Bind(TEX_ID_CHECKBOX, -1, UI_DEPTH);
  // The alpha dims the colour here, while the quad's own alpha stays 1.
  const float g = 0.5f * W.alpha;
  QUAD_SetColour(g, g, g, 1.0f);
  // The left half of the texture holds both pictures: off in v 0 to 0.5, on in 0.5 to 1.
  Quad(x - hw, y - hh, x + hw, y + hh, 0.0f, on ? 0.5f : 0.0f, 0.5f, on ? 1.0f : 0.5f, 0.0f, 0.0f, 0.0f);
  return UI_NextWidget();
}

int32_t UI_Slider(float* value, const char* label, float x, float y, float w, int32_t style) {
  const float s = W.scale;
  // 1.
  if (w < 0.0f) {
    TEXT_SetBox(-1.0f, 0.0f, 2.0f, 1.0f);
    float labelWidth = 0.0f;
    TEXT_MeasureA(label, 1.3f * s, 1.6f * s, &labelWidth, nullptr, nullptr, 0, nullptr);
    w = labelWidth + 0.036f;
  }
  // w is a half width, so the bar spans twice w times the scale.
  const float hw = s * w, hh = s * 0.072f;
  float v = value ? *value : 0.0f;
  // 2. The slider neither tests the mouse-taken flag nor the disabled state.
  float mx = MouseState.x;
  // Turned here as well, because MouseInside turns only its own copies and the value is read from
  // mx.
  if (W.rotation != 0.0f) QUAD_RotateMouse(W.rotation, x, y, &mx, nullptr);
  // The second test keeps a drag alive when the mouse slides off the bar with the button still
  // down.
  if (!W.inputBlocked && (MouseInside(x, y, hw, hh, W.rotation) || (LeftDown() && W.sliderDrag == W.number))) {
    W.hovered = 1;
    W.mouseTaken = 1;
    if (LeftPressed()) {
      Highlight() = kFired;
      // Keeps the end buttons below, and later widgets, from seeing this press.
      ConsumePress();
      W.sliderDrag = W.number;
    }
    // Comes before the value is read, so the release frame leaves the value alone. While dragging,
    // a bar centred at 0.5 with half width 0.2 and the mouse at 0.6 gives 0.3 / 0.4 + 0.01 = 0.76.
    if (!LeftDown()) W.sliderDrag = -1;
    // A bar of no width has no place for the mouse: the value stays.
    if (W.sliderDrag == W.number && hw > 0.0f) v = std::clamp((mx - (x - hw)) / (2.0f * hw) + 0.01f, 0.0f, 1.0f);
    HoverSound();
    Ease(kHover);
  } else {
    Ease(kRest);
    // Reached when the button is released off the bar or when input gets blocked in mid-drag.
    if (W.sliderDrag == W.number) W.sliderDrag = -1;
  }
  W.hovered = 0;
  // 3. The bar, filled up to the value.
  const float x0 = x - hw, x1 = x + hw, xv = x - hw + 2.0f * hw * v;
  if (style == UI_SLIDER_FLAT_BUTTONS || style == UI_SLIDER_FLAT) {
    Bind(TEX_ID_FX_WHITE, -1, UI_DEPTH);
    Box(x0, y - hh, xv, y + hh, 0.3f, 1.0f);
    Box(xv, y - hh, x1, y + hh, 0.15f, 1.0f);
  } else if (TextureSlots[TEX_ID_BAR].hasAlpha) {
    Bind(TEX_ID_BAR, -1, UI_DEPTH);
    const float g = 0.5f * W.alpha;
    QUAD_SetColour(g, g, g, 1.0f);
    // The value doubles as the u where the two parts meet, so the picture is uncovered rather than
    // stretched. At 0.25 the filled part shows u 0 to 0.25 of the lower half and the rest shows
    // 0.25 to 1 of the upper half.
    Quad(x0, y - hh, xv, y + hh, 0.0f, 0.5f, v, 1.0f, 0.0f, 0.0f, 0.0f);
    Quad(xv, y - hh, x1, y + hh, v, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f);
  } else {
    // Binds the button texture, so the bar has to be bound after it.
    UI_DrawButton(0, W.number, x, y, hw, hh, 0.0f, false, false, false, false);
    Bind(TEX_ID_BAR, 2, UI_DEPTH);
    const float g = 0.5f * W.alpha;
    QUAD_SetColour(g, g, g, 1.0f);
    Quad(x0, y - hh, xv, y + hh, 0.0f, 0.0f, v, 1.0f, 0.0f, 0.0f, 0.0f);
  }
  // 4.
  TEXT_SetBox(x, y, -100.0f, 0.0f);
  TEXT_SetColour(0.5f, 0.5f, 0.5f);
  TEXT_DrawA(label, W.alpha, 0.99f * s, 1.43f * s, 'c');
  // Ends the bar before its end buttons, which are widgets with numbers of their own. Bar 7
  // returns 8, the two ends use 8 and 9, and the next widget is 10.
  const int32_t next = UI_NextWidget();
  // 5. The end buttons write a variable of their own, so they never stand
  // for a page command.
  const float step = (KeyState.modifiers & KEYMOD_CTRL) ? 0.01f : 0.1f;
  // The bar is already drawn at this point, so a step by an end button shows from the next frame,
  // once the caller passes the value back.
  int32_t end = 0;
  if (style == UI_SLIDER_ARROWS) {
    const int32_t off = TEX_Find("TEX_ARROWOFF"), on = TEX_Find("TEX_ARROWON");
    // The arrow's centre lies 0.07 beyond the bar's end and its half width is 0.06, both times the
    // scale, which leaves a gap of 0.01.
    const float d = (0.07f + w) * s;
    if (UI_ImageButton(&end, 1, off, on, x - d, y, 0.06f, -1.0f, 0, true, false)) v = std::max(0.0f, v - step);
    if (UI_ImageButton(&end, 2, off, on, x + d, y, 0.06f, -1.0f, 0, false, false)) v = std::min(1.0f, v + step);
  } else if (style == UI_SLIDER_BUTTONS || style == UI_SLIDER_FLAT_BUTTONS) {
    const float d = s * (w + 0.07f);
    end = 0;
    if (UI_Button(UiButton{&end, 1, "-", x - d, y, 0.0f, 0})) v = std::max(0.0f, v - step);
    end = 0;
    if (UI_Button(UiButton{&end, 2, "+", x + d, y, 0.0f, 0})) v = std::min(1.0f, v + step);
  }
  // 6.
  if (value) *value = v;
  return next;
}

// Takes no mouse but still uses up a number, so showing or hiding a caption shifts the numbers of
// the widgets after it.
int32_t UI_DrawCaption(const char* text, float x, float y) {
  const float s = W.scale;
  TEXT_SetBox(x - 0.5f, y, x + 0.5f, 1.0f);
  float width = 0.0f;
  TEXT_MeasureA(text, 1.76f * s, 2.09f * s, &width, nullptr, nullptr, 0, nullptr);
  const float hw = width * 0.5f + 0.05f * s;
  Bind(TEX_ID_FX_WHITE, -1, UI_DEPTH);
  Box(x - hw, y - 0.08f * s, x + hw, y + 0.08f * s, 0.0f, 0.3f * W.alpha);
  TEXT_SetBox(x - 0.5f, y, x + 0.5f, 1.0f);
  TEXT_SetRotation(W.rotation, x, y);
  TEXT_SetColour(0.5f, 0.5f, 0.5f);
  TEXT_DrawA(text, W.alpha, 1.76f * s, 2.09f * s, 'c');
  return UI_NextWidget();
}

/*---- drawing ----------------------------------------------------------------*/

void UI_SetWindowScrollHook(float (*hook)()) { WindowScrollHook = hook; }

void UI_DrawFrame(int32_t type, float x0, float y0, float x1, float y1, float alpha) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
  switch (type) {
    case UI_FRAME_WINDOW: UI_DrawWindow(cx, cy, hw, hh, alpha); break;
    case UI_FRAME_BOX: {
      // One pixel in screen fractions: 0.00125 across at a width of 800.
      const float px = 1.0f / (float)Config.width, py = 1.0f / (float)Config.height;
      Bind(TEX_ID_FX_WHITE, -1, UI_DEPTH);
      // The larger grey box goes first; the black one then covers all but its one-pixel edge.
      Box(x0 - px, y0 - py, x1 + px, y1 + py, 0.3f, alpha);
      Box(x0, y0, x1, y1, 0.0f, alpha);
      break;
    }
    case UI_FRAME_SHADOWED: {
      constexpr float gx = 0.002f, gy = 0.0026667f, sx = 0.004f, sy = 0.0066667f;
      Bind(TEX_ID_FX_WHITE, -1, UI_DEPTH);
      // Three layers from back to front: the offset shadow, the light edge, the dark face. The
      // shadow runs from x0 + 0.002 to x1 + 0.006, so it shows only to the right and below.
      Box(x0 - gx + sx, y0 - gy + sy, x1 + gx + sx, y1 + gy + sy, 0.0f, 0.15f * alpha);
      Box(x0 - gx, y0 - gy, x1 + gx, y1 + gy, 0.5f, 0.5f * alpha);
      Box(x0, y0, x1, y1, 0.0f, 0.6f * alpha);
      break;
    }
    default: break;
  }
}

void UI_DrawWindow(float cx, float cy, float hw, float hh, float alpha) {
  const float x0 = cx - hw, y0 = cy - hh, x1 = cx + hw, y1 = cy + hh;
  const float scroll = WindowScrollHook ? WindowScrollHook() : 0.0f;
  // The pattern repeats five times across the screen and stays square on a 4:3 screen.
  constexpr float kAcross = 5.0f, kDown = 3.7593985f;
  // Uses the text depth rather than UI_DEPTH, so TEXT_SetDepth moves the window too.
  Bind(TEX_Find("TEX_WINDOW"), 3, TextState.depth);
  QUAD_SetColour(0.35f * alpha, 0.25f * alpha, 0.35f * alpha, 1.0f);
  // The texture coordinates come from screen positions, so a window that moves slides over a
  // pattern that stays put.
  Quad(x0, y0, x1, y1, kAcross * x0 + scroll, kDown * y0, kAcross * x1 + scroll, kDown * y1, 0.0f, 0.0f, 0.0f);
  // The rim: four light strips added around it.
  constexpr float kRimY = 0.0066667f, kRimX = 0.005f;
  Bind(TEX_ID_FX_WHITE, 2, TextState.depth);
  const float g = 0.1f * alpha;
  // The top and bottom strips include the corners and the side strips stop at y0 and y1, so no
  // corner is lightened twice.
  Box(x0 - kRimX, y0 - kRimY, x1 + kRimX, y0, g, 1.0f);
  Box(x0 - kRimX, y1, x1 + kRimX, y1 + kRimY, g, 1.0f);
  Box(x0 - kRimX, y0, x0, y1, g, 1.0f);
  Box(x1, y0, x1 + kRimX, y1, g, 1.0f);
}

void UI_DrawButton(int32_t, int32_t, float cx, float cy, float hw, float hh, float rotation, bool hovered,
                   bool selected, bool disabled, bool hasRadio) {
  // The first match wins: disabled outranks everything, and a selected radio button keeps 0.4 even
  // when hovered.
  const float grey = disabled                ? 0.25f
                     : selected && hasRadio  ? 0.4f
                     : hovered               ? 0.6f
                     : hasRadio              ? 0.4f
                                             : 0.5f;
  const bool lit = hovered || (selected && hasRadio);
  const float v0 = lit ? 0.5f : 0.0f, v1 = lit ? 1.0f : 0.5f;
  float cap = 0.75f * hh;
  // A narrow button drops its middle. With hh 0.072 the cap is 0.054; a half width of 0.06 then
  // makes each cap 0.06 and the middle zero wide.
  if (hw - 0.01f < cap) cap = hw;
  Bind(TEX_ID_BUTTON, -1, UI_DEPTH);
  QUAD_SetColour(grey, grey, grey, W.alpha);
  const float x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh;
  Quad(x0, y0, x0 + cap, y1, 0.0f, v0, 0.25f, v1, rotation, cx, cy);
  Quad(x0 + cap, y0, x1 - cap, y1, 0.25f, v0, 0.75f, v1, rotation, cx, cy);
  Quad(x1 - cap, y0, x1, y1, 0.75f, v0, 1.0f, v1, rotation, cx, cy);
}

void UI_DrawRating(int32_t count, const char* caption, float x, float y, float alpha, float size) {
  // A count below 1 leaves out the caption as well.
  if (count < 1) return;
  TEXT_SetBox(x - 1.0f, y - 0.03f * size, x + 1.0f, 1.0f);
  const float clock = FrameTimer.gameClock;
  const int32_t icon = TEX_Find("TEX_MENUBUTTON");
  QUAD_SetDepth(UI_DEPTH);
  DEV_SetTexture(icon, 0);
  for (int32_t i = 0; i < count; i++) {
    // Centres the row on x: three stars at size 1 stand at x - 0.03, x and x + 0.03.
    const float cx = x - 0.03f * size * (float)(count - 1) * 0.5f + 0.03f * size * (float)i;
    const float hw = 0.025f * size, hh = 0.035f * size;
    QUAD_SetRect(cx - hw, y - hh, cx + hw, y + hh);
    QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
    // Adding i gives each star its own phase, so neighbours do not turn in step.
    QUAD_Rotate(3.0f * clock + (float)i);
    QUAD_Scale(std::cos((float)i + 5.0f * clock) * 0.2f + 1.0f, -1.0f, -1.0f);
    DEV_SetBlend(3);
    QUAD_SetColour(alpha, alpha, alpha, 1.0f);
    QUAD_Draw();
    DEV_SetBlend(2);
    // Green grows with the count: one star gives 0.2 of alpha, a reddish tone, and five give the
    // full alpha, which is yellow.
    QUAD_SetColour(alpha, (float)count / 5.0f * alpha, 0.0f, 1.0f);
    // Shrinks the quad just drawn, so the coloured star lies inside the first one and leaves a
    // border.
    QUAD_Scale(0.8f, -1.0f, -1.0f);
    QUAD_Draw();
  }
  TEXT_DrawA(caption, alpha, 0.3f * size, 0.5f * size, 'c');
}
