// The edit field and the tooltip bookkeeping. The field's text is drawn as
// typed: it is never looked up as an id nor has parameters expanded, so the
// caret positions always match the buffer.
#include "ui/edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "shell/utf.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// Runs a text field frame by frame and tracks which tooltip is waiting. UI_EditField draws the
// text, then looks at the mouse, then passes the keys to UI_EditKey, so a typed character is first
// seen at the next draw. Focus is a widget number compared with W.number; it lives in the shared W
// record with the caret. UI_EditKey works on just the buffer and caret it is given, so it can
// serve without a field. For tooltips, UI_ResolveTooltip fills W.tooltip and UI_UpdateTooltip then
// grows its fade.
constexpr int32_t kMaskMax = 511;           // a password mask is made for shorter texts
constexpr float kTooltipStill = 0.015f;     // how far the mouse may move while a tooltip waits

WidgetStateRec& W = WidgetState;

int32_t Length(const char16_t* text) { return (int32_t)UTF_Len(text, UI_EDIT_MAX); }

bool Pressed(uint32_t key) { return KeyState.pressed[key] != 0; }

// Start and end (before its line feed) of the line holding the caret.
int32_t LineStart(const char16_t* text, int32_t at) {
  while (at > 0 && text[at - 1] != u'\n') at--;
  // The index just after the previous line feed, or 0: in "ab\ncd" a caret at 4 gives 3.
  return at;
}
int32_t LineEnd(const char16_t* text, int32_t at, int32_t length) {
  while (at < length && text[at] != u'\n') at++;
  return at;
}

void Remove(char16_t* text, int32_t at, int32_t length) {
  // The count takes in the terminator, so the text stays closed. Needs at < length.
  std::memmove(text + at, text + at + 1, sizeof(char16_t) * (size_t)(length - at));
}

}  // namespace

bool UI_EditField(char16_t* text, int32_t maxLength, float x, float y, float hw, float xs, float ys, int32_t align,
                  bool password, bool allowFileChars, bool framed, int32_t caseType) {
  if (!text) return false;
  // A page names any maximum; the buffer behind it holds 256.
  maxLength = std::clamp(maxLength, 1, UI_EDIT_MAX);
  const float hh = ys * 0.036f, top = y - hh, bottom = y + hh;
  // Taken before an unframed field claims the focus below, so the click code can tell an old focus
  // from one gained in this call.
  const bool wasFocused = W.editFocus == W.number;
  // 1, 2.
  W.editDrawn++;
  if (framed) {
    UI_DrawFrame(UI_FRAME_BOX, x - hw, top, x + hw, bottom, 1.0f);
  } else if (W.editFocus != W.number) {
    // An unframed field needs no click: being drawn is enough to take the focus.
    W.editFocus = W.number;
    W.caret = Length(text);
  }
  // 3. The mask: one hyphen a character.
  static char16_t mask[kMaskMax + 1];
  const char16_t* shown = text;
  if (password) {
    const int32_t n = std::min(Length(text), kMaskMax);
    for (int32_t i = 0; i < n; i++) mask[i] = u'-';
    mask[n] = 0;
    shown = mask;
  }
  // 4. Fit: characters leave the end until the text fits; an empty text always fits.
  char16_t* fitted = password ? mask : text;
  // Static, so shared by all fields; each call measures again before reading it.
  static float positions[UI_EDIT_MAX + kMaskMax + 4];
  constexpr int32_t kPositions = (int32_t)(sizeof positions / sizeof positions[0]);
  TEXT_SetBox(x - 0.5f, top, x + 0.5f, bottom);
  float width = 0.0f;
  TEXT_MeasureLiteral(shown, xs, ys, &width, nullptr, positions, kPositions, nullptr);
  for (int32_t n = Length(fitted); width > 2.0f * (hw - 0.01f) && n > 0;) {
    fitted[--n] = 0;
    TEXT_MeasureLiteral(shown, xs, ys, &width, nullptr, positions, kPositions, nullptr);
  }
  // Taken after the fitting, so characters cut there do not count as an edit in the comparison at
  // the end.
  const int32_t length = Length(text);
  if (W.editFocus == W.number && W.caret > length) W.caret = length;
  // The caret's height, in the caller's font, before the draw puts font 0 back.
  float caretHeight = 0.0f;
  TEXT_MeasureLiteral(u"PpQq", xs, ys, nullptr, &caretHeight, nullptr, 0, nullptr);
  // 5.
  TEXT_SetBox(x - hw + 0.01f, top, x + hw - 0.01f, bottom);
  // Lower-case alignment letters become capitals: 'c' (99) gives 'C' (67).
  const int32_t upper = align >= 'a' && align <= 'z' ? align - 32 : align;
  TEXT_DrawLiteral(shown, W.alpha, xs, ys, upper);
  // Read after the draw, which sets it. The measured positions are offsets from this point.
  const float lineStart = TextState.lineStartX;
  // 6.
  if (W.editFocus == W.number && W.caretTimer > 0.2f) {
    // Line feeds have no position: a caret past the last one stands at the end.
    int32_t at = 0;
    while (at < std::clamp(W.caret, 0, Length(shown)) && positions[at + 1] != -1.0f) at++;
    const float cx = lineStart + positions[at];
    const float d = 0.4f * caretHeight - 0.0015f;
    DEV_SetTexture(TEX_ID_FX_WHITE, 0);
    DEV_SetBlend(2);
    QUAD_SetDepth(UI_DEPTH);
    QUAD_SetRect(cx + 0.002f, y - d, cx + 0.006f, y + d);
    QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
    QUAD_SetColour(0.5f * W.alpha, 0.5f * W.alpha, 0.5f * W.alpha, 1.0f);
    QUAD_Draw();
  }
  // 7. A click gives the focus, or moves the caret to the nearest boundary.
  const bool inside = MouseState.x > x - hw && MouseState.x < x + hw && MouseState.y > top && MouseState.y < bottom;
  const bool press = MouseState.button[MOUSE_LEFT].justPressed != 0;
  if (!W.disabled && !W.inputBlocked && inside) {
    // Hovering is enough to claim the mouse; no press is needed.
    W.mouseTaken = 1;
    if (press) {
      // The click that brings the focus puts the caret at the end. Only a later click places it by
      // position.
      if (W.editFocus != W.number || !wasFocused) {
        W.editFocus = W.number;
        W.caret = length;
      } else {
        int32_t best = W.caret;
        float nearest = 10.0f;
        for (int32_t i = 0; i <= Length(shown) && i < kPositions && positions[i] != -1.0f; i++) {
          const float d = std::fabs(lineStart + positions[i] - MouseState.x);
          if (d < nearest) {
            nearest = d;
            best = i;
          }
        }
        W.caret = std::min(best, length);
      }
    }
  } else if (press && W.editFocus == W.number) {
    // Also reached by a press inside the field while it is disabled or input is blocked.
    W.editFocus = -1;
  }
  // 8.
  if (W.editFocus != W.number) {
    // W.number is compared until here, so the move to the next widget comes last on both ways out.
    UI_NextWidget();
    return false;
  }
  // 9.
  bool result = false;
  // True means Return was pressed: the field gives up the focus and reports the entry as finished.
  if (UI_EditKey(text, maxLength, false, allowFileChars, &W.caret, caseType)) {
    W.editFocus = -1;
    result = true;
  }
  // UI_EditKey does not report changes, but it adds or removes at most one character, so the
  // length shows them.
  if (Length(text) != length) {
    W.editedText = text;
    UI_PlayType();
  }
  UI_NextWidget();
  return result;
}

// Handles one frame of keys: caret moves first, then at most one change to the text. A null caret
// means editing at the end, without movement. True comes back only for Return in a single-line
// field, before the text is touched.
bool UI_EditKey(char16_t* text, int32_t maxLength, bool multiLine, bool allowFileChars, int32_t* caret,
                int32_t caseType) {
  if (!text) return false;
  maxLength = std::clamp(maxLength, 1, UI_EDIT_MAX);
  // 1.
  char16_t typed = allowFileChars ? KeyState.typedCharGeneral : KeyState.typedChar;
  if (Pressed(VK_RETURN)) {
    if (!multiLine) return true;
    // With several lines, Return goes on as a typed line feed and is inserted like any character.
    typed = u'\n';
  }
  // 2.
  if (KeyState.keyPressedThisFrame == 0 && typed == 0) return false;
  int32_t length = Length(text);
  // 3. Movement, in this order.
  if (caret) {
    int32_t& c = *caret;
    // The text may have become shorter since the caret was set.
    c = std::clamp(c, 0, length);
    if (Pressed(VK_PRIOR)) c = 0;
    if (Pressed(VK_NEXT)) c = length;
    if (Pressed(VK_LEFT)) c = std::max(0, c - 1);
    if (Pressed(VK_RIGHT)) c = std::min(length, c + 1);
    if (Pressed(VK_HOME)) c = LineStart(text, c);
    if (Pressed(VK_END)) c = LineEnd(text, c, length);
    if (Pressed(VK_UP)) {
      const int32_t start = LineStart(text, c);
      if (start == 0) {
        c = 0;
      } else {
        // start - 1 is the line feed that ends the previous line, so searching back from it finds
        // that line's start.
        const int32_t previous = LineStart(text, start - 1);
        // Keeps the column, but stops at the end of a shorter line: in "ab\ncdef" a caret at 7 is
        // in column 4 and goes to min(0 + 4, 2) = 2.
        c = std::min(previous + (c - start), start - 1);
      }
    }
    if (Pressed(VK_DOWN)) {
      const int32_t start = LineStart(text, c), end = LineEnd(text, c, length);
      if (end >= length) {
        c = length;
      } else {
        const int32_t next = end + 1;
        // The same downwards: in "abcd\nef" a caret at 4 goes to min(5 + 4, 7) = 7.
        c = std::min(next + (c - start), LineEnd(text, next, length));
      }
    }
  }
  // 4. One change.
  if (Pressed(VK_DELETE) && length > 0 && caret) {
    // At the end of the text there is nothing to delete, yet the key still uses up this frame's
    // change.
    if (*caret < length) Remove(text, *caret, length);
  } else if (Pressed(VK_BACK) && length > 0) {
    if (!caret) {
      text[length - 1] = 0;
    } else if (*caret > 0) {
      Remove(text, *caret - 1, length);
      (*caret)--;
    }
  } else if (typed && length < maxLength - 1) {
    // One place is kept for the terminator: a maximum of 256 holds 255 characters.
    const int32_t at = caret ? std::clamp(*caret, 0, length) : length;
    // The extra one moves the terminator along with the rest.
    std::memmove(text + at + 1, text + at, sizeof(char16_t) * (size_t)(length - at + 1));
    text[at] = typed;
    if (caret) *caret = at + 1;
  }
  // 5.
  TEXT_ChangeCase(text, caseType);
  return false;
}

// Text starting with "t:" is a name to look up, and the prefix stays part of that name. Other text
// is copied as it is. When the lookup finds nothing, W.tooltip keeps what it held.
void UI_ResolveTooltip(const char16_t* text) {
  if (!text) return;
  if (text[0] == u't' && text[1] == u':') {
    char name[UI_TOOLTIP_SIZE];
    TEXT_ToNarrow(text, name, sizeof name);
    const char16_t* tip = PAGE_FindTooltip(name);
    if (!tip) return;
    text = tip;
  }
  UTF_Copy(W.tooltip, UI_TOOLTIP_SIZE, text);
}

// The fade grows only while the same tooltip is wanted and the mouse rests; from 0 it takes about
// a second to reach 1. A new text or place is taken up only at fade 0, and this function does not
// lower the fade itself.
void UI_UpdateTooltip() {
  if (!W.tooltipsEnabled || !W.tooltip[0]) return;
  const bool still = std::fabs(MouseState.x - W.tooltipX) < kTooltipStill &&
                     std::fabs(MouseState.y - W.tooltipY) < kTooltipStill;
  if (UTF_Cmp(W.tooltip, W.previousTooltip) == 0 && still) {
    W.tooltipFade = std::min(1.0f, W.tooltipFade + FrameTimer.smoothedFrameSeconds);
  } else if (W.tooltipFade == 0.0f) {
    UTF_Copy(W.previousTooltip, UI_TOOLTIP_SIZE, W.tooltip);
    // The resting place is set here and not each frame, so slow drift adds up until it passes the
    // limit.
    W.tooltipX = MouseState.x;
    W.tooltipY = MouseState.y;
  }
}
