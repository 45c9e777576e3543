// The edit field: one text-entry widget on a caller's wide-text buffer, drawn
// and edited in place every frame; one field at a time holds the edit focus
// and this frame's keys go to it. Also the tooltip bookkeeping the widgets
// call (nothing draws a tooltip yet).
#pragma once
#include <cstdint>

constexpr int32_t UI_EDIT_MAX = 256;   // a field's buffer: at most 255 characters

// True on the frame Enter ends the editing of this field. The buffer holds
// at most maximum length - 1 characters; the maximum is taken as at most 256.
bool UI_EditField(char16_t* text, int32_t maxLength, float x, float y, float hw, float xs, float ys, int32_t align,
                  bool password, bool allowFileChars, bool framed, int32_t caseType);
// This frame's keys applied to a text at the caret (none: at its end); true
// when Enter ends the editing of a single-line text.
bool UI_EditKey(char16_t* text, int32_t maxLength, bool multiLine, bool allowFileChars, int32_t* caret,
                int32_t caseType);

void UI_ResolveTooltip(const char16_t* text);
void UI_UpdateTooltip();
