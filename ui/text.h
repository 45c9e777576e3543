// Text layout and drawing: a wide text (looked up and with its parameters
// expanded, ui/lang.h) is laid out in the text box with alignment, word wrap
// and inline markup, and drawn glyph by glyph as screen quads. Measuring runs
// the same layout without drawing.
//
// Markup: "~Crgb" colour (digits / 9), "~H1" hide and "~H0" show glyphs,
// "~Mx" alignment x from here, "~Rnnn" sizes x nnn/100, "~Snnn" x size
// nnn/100 of the font's scale, "~Tnnn" pen to the box's left edge plus nnn
// screen widths, "~~" or a line feed ends the line.
#pragma once
#include <cstdint>

constexpr float TEXT_UI_DEPTH = 0.0003f;
constexpr int32_t TEXT_WIDE_A_SIZE = 4096;   // 8-bit texts are widened into one buffer of this size

enum : int32_t { TEXT_EFFECT_NONE = 0, TEXT_EFFECT_BOUNCE = 1, TEXT_EFFECT_WOBBLE = 2, TEXT_EFFECT_PULSE = 3 };

struct TextStateRec {
  float   boxX, boxY, boxW, boxH;   // persist between draws
  float   red, green, blue;         // 0.5: the font's own colours
  float   drawAlpha;                // of the draw in progress
  float   depth;                    // persists
  int32_t blend;                    // -1 alpha blend
  int32_t charLimit;                // -1 all; counts down while drawing
  float   lineStartX;               // start of the last line laid out by a draw
  float   angle, pivotX, pivotY;
  int32_t effect;
  float   effectTime;
  uint8_t clip;                     // nothing switches the clip on yet
  float   clipLeft, clipTop, clipRight, clipBottom;   // normalised
};
extern TextStateRec TextState;

void TEXT_SetBox(float x0, float y0, float x1, float y1);
void TEXT_SetColour(float r, float g, float b);
void TEXT_SetBlend(int32_t mode);
void TEXT_SetDepth(float z);
void TEXT_SetCharLimit(int32_t n);
void TEXT_SetRotation(float angle, float px, float py);
void TEXT_SetEffect(int32_t type, float time);   // time < 0: the real clock now
// Colour, effect, blend, rotation and limit back to their defaults, font 0.
void TEXT_ResetState();

// Lays the text out as a draw would, in the current box and font. Any
// output may be none. Positions (capacity entries) receive the start x of
// every glyph and blank relative to its line, then the end x, then -1.
void TEXT_Measure(const char16_t* text, float xs, float ys, float* width, float* height, float* positions,
                  int32_t capacity, int32_t* lines);
void TEXT_MeasureA(const char* text, float xs, float ys, float* width, float* height, float* positions,
                   int32_t capacity, int32_t* lines);
// The same on the text as it stands: no id looked up, no parameter expanded
// (typed texts).
void TEXT_MeasureLiteral(const char16_t* text, float xs, float ys, float* width, float* height, float* positions,
                         int32_t capacity, int32_t* lines);

// Alignment 'L' 'C' 'R' 'J' centre the lines vertically in the box; 'l' 'c'
// 'r' 'j' start at its top; any other keeps the pen where it was.
void TEXT_Draw(const char16_t* text, float alpha, float xs, float ys, int32_t align);
void TEXT_DrawA(const char* text, float alpha, float xs, float ys, int32_t align);
void TEXT_DrawLiteral(const char16_t* text, float alpha, float xs, float ys, int32_t align);

void TEXT_DrawBoxFrame(float alpha, int32_t type);   // a widget frame over the text box
// Applies the current effect to the glyph quad of glyph index; always false.
bool TEXT_CharEffect(int32_t index);

// Gives the typed-key-sequence panel its drawing (done by TEXT_Init).
void TEXT_RegisterPanel();
