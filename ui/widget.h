// Immediate-mode widgets: every frame the screen code calls one function a
// button, checkbox, slider or caption, in a fixed order; the call draws the
// widget and tells whether it fired. What lives between frames (the press,
// each widget's highlight, the edit focus) is keyed by the widget's number,
// the count of widget calls since UI_BeginFrame, and kept in WidgetState.
#pragma once
#include <cstdint>

constexpr float UI_DEPTH = 0.0003f;
constexpr int32_t UI_MAX_WIDGETS = 100;          // numbers wrap from 99 to 0
constexpr int32_t UI_TOOLTIP_SIZE = 512;

enum : int32_t { UI_FRAME_WINDOW = 0, UI_FRAME_BOX = 1, UI_FRAME_SHADOWED = 2 };
// Slider styles: 1 arrow ends, 2 and 3 "-" and "+" ends, 3 and 4 a flat bar.
enum : int32_t { UI_SLIDER_PLAIN = 0, UI_SLIDER_ARROWS = 1, UI_SLIDER_BUTTONS = 2, UI_SLIDER_FLAT_BUTTONS = 3,
                 UI_SLIDER_FLAT = 4 };

struct WidgetStateRec {
  int32_t  number;                 // of the widget being drawn
  int32_t  pressed;                // the widget the left button went down on, -1 none
  int32_t  pressedAtFrameStart;
  float    highlight[UI_MAX_WIDGETS];
  int32_t  clickedId;              // the plain button that fired this frame, 0 none
  uint8_t  mouseTaken, mouseTakenLastFrame;
  uint8_t  hovered;                // the widget being drawn is hovered
  uint8_t  inputBlocked;           // for the rest of this frame
  uint8_t  disabled, clickableAnyway;
  float    alpha;                  // back to 1 only by UI_Reset
  float    scale;                  // back to 1 at every UI_BeginFrame
  float    rotation;               // of the next widget, about its centre
  int32_t  sliderDrag;             // the slider being dragged, -1 none
  // The edit field.
  int32_t  editFocus, caret, editDrawn;
  char16_t* editedText;            // the field whose text changed last
  float    caretTimer;             // 0..0.4 s: the caret shows above 0.2
  int32_t  hoverSound, clickSound, typeSound;
  // Tooltips: bookkeeping only, nothing draws one yet.
  char16_t tooltip[UI_TOOLTIP_SIZE], previousTooltip[UI_TOOLTIP_SIZE];
  float    tooltipX, tooltipY, tooltipFade;
  uint8_t  tooltipsEnabled;
};
extern WidgetStateRec WidgetState;

// The argument record of UI_Button.
struct UiButton {
  int32_t*    radio;      // none: a plain button; else it gets the id and draws selected while it holds it
  int32_t     id;
  const char* label;      // may be a "T_" id
  float       x, y;       // centre
  float       width;      // replaced by the label's: a button is as wide as its label
  int32_t     shortcut;   // a virtual key that fires the button's effect; 0 none
};

/*---- frame and state ----*/

void UI_BeginFrame();
void UI_Reset();          // alpha 1, highlights at rest, no drag, no focus; then UI_BeginFrame
// Samples by name (absent or none: silent); then UI_BeginFrame and UI_Reset.
void UI_SetSounds(const char* hover, const char* click, const char* type);
bool UI_PlayHover();
bool UI_PlayClick();
bool UI_PlayType();
void UI_SetAlpha(float alpha);
void UI_SetScale(float scale);
void UI_SetRotation(float angle);
void UI_SetInputBlocked(bool blocked);
void UI_SetDisabled(bool disabled, bool clickableAnyway);
int32_t UI_NextWidget();  // ends the widget; gives the number as advanced (100 on the call that wraps)

/*---- widgets ----*/

bool UI_Button(UiButton button);   // fires on the release over it after a press on it
// The buttons drawn since the frame began, for whoever must find one by its
// label on the screen (scripted runs); the ones past the table are not kept.
constexpr int32_t UI_DRAWN_BUTTONS = 64;
struct UiDrawnButton {
  char    label[32];      // as given: a "T_" id or the words
  float   x, y, hw, hh;   // normalised
  float   labelWidth;     // the label as drawn
  uint8_t disabled;
};
extern UiDrawnButton UI_DrawnButtons[UI_DRAWN_BUTTONS];
extern int32_t UI_DrawnButtonCount;
extern uint32_t UI_FrameSerial;   // counts the frames begun (UI_BeginFrame)
// Fires on the press and consumes it; a negative half height makes it square on the screen.
bool UI_ImageButton(int32_t* radio, int32_t id, int32_t offTexture, int32_t onTexture, float x, float y, float hw,
                    float hh, int32_t shortcut, bool flip, bool turn);
int32_t UI_Checkbox(int32_t* value, float x, float y, float size);   // toggles on the press
// A value 0..1; a negative half width takes the label's. Gives the next widget number.
int32_t UI_Slider(float* value, const char* label, float x, float y, float hw, int32_t style);
int32_t UI_DrawCaption(const char* text, float x, float y);   // a label in a dark box

/*---- drawing ----*/

// A frame box over the rectangle: 0 the dialog window, 1 a black box with a
// one-pixel grey outline, 2 a shadowed box; other types draw nothing.
void UI_DrawFrame(int32_t type, float x0, float y0, float x1, float y1, float alpha);
// The dialog frame: the window pattern darkening what lies behind, with a light rim.
void UI_DrawWindow(float cx, float cy, float hw, float hh, float alpha);
// A three-slice button; style and number are not used.
void UI_DrawButton(int32_t style, int32_t number, float cx, float cy, float hw, float hh, float rotation, bool hovered,
                   bool selected, bool disabled, bool hasRadio);
void UI_DrawRating(int32_t count, const char* caption, float x, float y, float alpha, float size);   // spinning stars

// The scroll of the window pattern (the game modes move it); none gives 0.
void UI_SetWindowScrollHook(float (*hook)());
