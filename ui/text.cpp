// Text layout and drawing. One line-layout routine serves measuring and
// drawing, so both break lines at the same places; the draw then walks each
// laid-out line and emits one screen quad a glyph.
#include "ui/text.h"

#include <algorithm>
#include <cmath>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/code.h"
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/widget.h"

// Callers set the box, font, colour and other options in TextState, then measure or draw. The
// public calls widen narrow text if needed, pass it through TEXT_Lookup unless they are the
// literal variants, and end in MeasureText or DrawText. A draw consumes its options: it finishes
// with TEXT_ResetState, which also selects FONT_GAME again, so font and options must be set anew
// before each draw, and a measure meant for that draw must come before it. Box, depth and clip
// stay as they were set.
TextStateRec TextState = {
  0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, TEXT_UI_DEPTH, -1, -1, -1.0f,
  0.0f, 0.0f, 0.0f, TEXT_EFFECT_NONE, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f,
};

namespace {

constexpr float kGlyphBottomPad = 1.0f / 512.0f;   // the quad reaches a little below the glyph's cell
constexpr float kTwoPi = 6.2831855f;

// One buffer serves every widened text, so the pointer Widen gives holds its text just until the
// next call.
char16_t WideA[TEXT_WIDE_A_SIZE];

const char16_t* Widen(const char* text) {
  if (!text) return nullptr;
  TEXT_ToWide(text, WideA, TEXT_WIDE_A_SIZE);
  return WideA;
}

struct Factors {
  float x, y;
};

// The three digits of a size code read as a number, without checking that
// they are digits.
float CodeNumber(const char16_t* digits) {
  // 5328 is the code of '0', 48, times 111. For "150" the sum is 4900 + 530 + 48 = 5478, less 5328
  // gives 150.
  return (float)((int32_t)digits[0] * 100 + (int32_t)digits[1] * 10 + (int32_t)digits[2] - 5328);
}

// Receives the positions of a measure; the end x and -1 always find room.
struct PositionSink {
  float* out = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  void Put(float x) {
    // Two places are kept free for Finish: with a capacity of 10, eight positions are stored and
    // later ones are dropped.
    if (out && count < capacity - 2) out[count++] = x;
  }
  void Finish(float endX) {
    if (!out || capacity < 2) return;
    out[count] = endX;
    out[count + 1] = -1.0f;
  }
};

// An extension glyph is sized by the extension font's own scale on top of the current factors.
// Layout and drawing both apply it, so their pen positions agree.
float ExtensionScale(const Glyph* g) {
  return g->fromExtension && FONT_Current && FONT_Current->extension ? FONT_Current->extension->scale : 1.0f;
}

// Japanese break classes: hiragana 1, katakana 2, ideographs 3, others 0.
int JapaneseClass(char16_t c) {
  if (c >= 0x3042 && c <= 0x3093) return 1;
  if (c >= 0x30A1 && c <= 0x30F3) return 2;
  if (c >= 0x4E08 && c <= 0x9F3B) return 3;
  return 0;
}

struct Line {
  const char16_t* end;    // the first character that is not part of the line
  const char16_t* next;   // where the next line starts; none when the text ended
  // A line wrapped at a blank is measured up to that blank, yet the blank itself is included in
  // the count below.
  float width;
  int32_t blanks;
  bool wrapped;
};

// Lays out one line from p. f holds the factors at the line's start and
// leaves with those at its end. With align (the draw's pass) "~M" changes
// the alignment and "~T" moves the pen.
Line LayoutLine(const char16_t* p, float boxWidth, Factors& f, PositionSink* sink, int32_t* align) {
  Line line{p, nullptr, 0.0f, 0, false};
  float pen = 0.0f;
  int32_t blanks = 0;
  // The last break point: where the next line would start, and the state there.
  struct Break {
    const char16_t* at = nullptr;
    float width = 0.0f;
    // Size codes after the break are read again by the next line, so the factors must return to
    // their values at the break.
    Factors factors{};
    int32_t blanks = 0;
    int32_t positions = 0;
    int32_t align = 0;
  } brk;
  auto setBreak = [&](const char16_t* at, float width) {
    brk.at = at;
    brk.width = width;
    brk.factors = f;
    brk.blanks = blanks;
    brk.positions = sink ? sink->count : 0;
    brk.align = align ? *align : 0;
  };
  auto endHere = [&](const char16_t* end, const char16_t* next) {
    line.end = end;
    line.next = next;
    line.width = pen;
    line.blanks = blanks;
    return line;
  };
  const float scale = FONT_Current ? FONT_Current->scale : 1.0f;
  for (;;) {
    const char16_t c = *p;
    if (c == 0) return endHere(p, nullptr);
    // The next line starts even if nothing follows, so "a\n" counts as two lines, the second one
    // empty.
    if (c == u'\n') return endHere(p, p + 1);
    if (c == u'~' && p[1] == u'~') return endHere(p, p + 2);
    if (c == u'\r') {
      p++;
      continue;
    }
    if (c == u'~') {
      // A code is the tilde, its letter and its arguments: five characters for C, T, R and S,
      // three for H and M. Before any other letter the tilde alone is dropped, and the letter is
      // laid out as text.
      const char16_t d = p[1];
      // A code cut short by the end of the text ends the text.
      const int need = (d == u'C' || d == u'T' || d == u'R' || d == u'S') ? 5 : (d == u'H' || d == u'M') ? 3 : 1;
      for (int i = 1; i < need; i++)
        if (p[i] == 0) return endHere(p, nullptr);
      if (d == u'R') {
        const float k = CodeNumber(p + 2) / 100.0f;
        f.x *= k;
        f.y *= k;
      } else if (d == u'S') {
        // "~S" sets the width factor outright and keeps the proportion: from factors 0.8 and 1.2
        // with font scale 1, "~S100" gives 1.0 and 1.5. "~R" above multiplies the present factors
        // instead.
        const float ratio = f.x != 0.0f ? f.y / f.x : 0.0f;
        f.x = CodeNumber(p + 2) / 100.0f * scale;
        f.y = f.x * ratio;
      } else if (d == u'M' && align) {
        *align = p[2];
      } else if (d == u'T' && align) {
        pen = CodeNumber(p + 2);
      }
      p += need;
      continue;
    }
    const Glyph* g = FONT_Glyph(c);
    // Without a glyph the whole text ends here, not just the line, because next is null.
    if (!g) return endHere(p, nullptr);
    if (sink) sink->Put(pen);
    if (c == u' ') {
      blanks++;
      // The break is recorded before the blank's advance, so a blank at the end of a line adds
      // nothing to its width and cannot push centred or right-aligned text aside.
      setBreak(p + 1, pen);
      pen += g->advance * f.x * ExtensionScale(g);
      p++;
      continue;
    }
    pen += g->advance * f.x * ExtensionScale(g);
    // With a box 1.0 wide and advances of 0.3, "aa bb" reaches 1.2 at the first b and goes back to
    // the blank: the line is 0.6 wide and "bb" starts the next. Without a break point a long word
    // runs past the box. A break point lies at least one character after the line's start, so each
    // wrapped line makes progress.
    if (pen > boxWidth && brk.at) {
      // Back to the break point: what followed it begins the next line.
      line.end = line.next = brk.at;
      line.width = brk.width;
      line.blanks = brk.blanks;
      line.wrapped = true;
      f = brk.factors;
      // Positions recorded after the break are dropped, as the next line records those characters
      // again from its own zero.
      if (sink) sink->count = brk.positions;
      if (align) *align = brk.align;
      return line;
    }
    // The hyphen stays on its line, so its advance is already in the width recorded.
    if (c == u'-') setBreak(p + 1, pen);
    else if (LANG_Id == LANG_JA) {
      // Besides blanks and hyphens, a Japanese line may break after the two punctuation marks
      // tested below, or where the script changes, such as from an ideograph to hiragana.
      const int a = JapaneseClass(c), b = JapaneseClass(p[1]);
      if (c == 0x3001 || c == 0x3002 || (a && b && a != b)) setBreak(p + 1, pen);
    }
    p++;
  }
}

// In Japanese the height factor ignores ys: with scale 1 and xs 0.6 it is 0.8. FONT_Current must
// not be null, so both callers test the font first.
Factors StartFactors(float xs, float ys) {
  const float scale = FONT_Current->scale;
  const float x = scale * xs;
  return Factors{x, LANG_Id == LANG_JA ? x * 4.0f / 3.0f : scale * ys};
}

// Any output pointer may be null. Empty text or a font that is not loaded gives zero sizes and
// zero lines, and the positions then hold just 0 and -1. Positions count from the start of their
// own line, with all lines stored one after another.
void MeasureText(const char16_t* text, float xs, float ys, float* width, float* height, float* positions,
                 int32_t capacity, int32_t* lines) {
  float w = 0.0f, h = 0.0f;
  int32_t n = 0;
  PositionSink sink{positions, capacity, 0};
  float endX = 0.0f;
  if (text && *text && FONT_IsLoaded(FONT_Current)) {
    Factors f = StartFactors(xs, ys);
    for (const char16_t* p = text; p;) {
      const Line line = LayoutLine(p, TextState.boxW, f, &sink, nullptr);
      w = std::max(w, line.width);
      // f now holds the factors at the line's end, so a size code anywhere in the line sets its
      // whole height. DrawText steps down by the same value.
      h += f.y * FONT_Current->lineHeight;
      n++;
      endX = line.width;
      p = line.next;
    }
  }
  sink.Finish(endX);
  if (width) *width = w;
  if (height) *height = h;
  if (lines) *lines = n;
}

// The texture of a font for a draw at x factor X: a lower-resolution copy
// when the glyphs come out small enough on the screen.
int32_t ChooseTexture(const FontSlot* font, float x) {
  if (!font) return 0;
  int32_t texture = font->texture;
  if (!font->texture128 && !font->texture256) return texture;
  const Glyph* a = FONT_GlyphIn(font, 'A');
  if (!a) return texture;
  const float extension = a->fromExtension && font->extension ? font->extension->scale : 1.0f;
  // An estimate of the width of 'A' in screen pixels, compared with its width in texels of each
  // copy. On a 1920 wide screen, with x 0.05 and a glyph 0.05 wide, it is 6, below 6.4, so the 128
  // copy serves; with x 0.1 it is 12, which needs the 256 copy.
  const int32_t pixels = (int32_t)((float)Config.width * x * a->width * 1.25f * extension);
  if (font->texture128 && (float)pixels < a->width * 128.0f) texture = font->texture128;
  else if (font->texture256 && (float)pixels < a->width * 256.0f) texture = font->texture256;
  return texture;
}

bool UpperAlign(int32_t a) { return a == 'L' || a == 'C' || a == 'R' || a == 'J'; }

// Each line is handled twice: LayoutLine finds its end and width, then the inner loop walks the
// same characters, applies the codes and queues the glyphs. Both must read every code with the
// same length and effect, or the drawn text leaves the measured line. Every way out resets the
// state, so options do not leak into the next text.
void DrawText(const char16_t* text, float alpha, float xs, float ys, int32_t align) {
  FontSlot* font = FONT_Current;
  if (!FONT_IsLoaded(font) || !text || !*text) {
    // An empty text still leaves the line start where its caret would stand.
    if (align == 'L' || align == 'l') TextState.lineStartX = TextState.boxX;
    else if (align == 'C' || align == 'c') TextState.lineStartX = TextState.boxX + TextState.boxW * 0.5f;
    TEXT_ResetState();
    return;
  }
  TextState.drawAlpha = alpha;
  Factors f = StartFactors(xs, ys);
  DEV_SetBlend(TextState.blend);
  QUAD_SetDepth(TextState.depth);
  // The texture is chosen once from the starting size; size codes within the text do not change
  // it.
  const int32_t mainTexture = ChooseTexture(font, f.x);
  const int32_t extensionTexture = FONT_IsLoaded(font->extension) ? ChooseTexture(font->extension, f.x) : 0;
  DEV_SetTexture(mainTexture, 0);
  uint8_t boundExtension = 0;

  float red = TextState.red, green = TextState.green, blue = TextState.blue;
  float penX = TextState.boxX, penY = TextState.boxY;
  if (UpperAlign(align)) {
    float h = 0.0f;
    MeasureText(text, xs, ys, nullptr, &h, nullptr, 0, nullptr);
    // Capital alignment letters centre the block vertically. A single line puts penY at the box's
    // middle; three lines of 0.1 start 0.1 above it.
    penY = TextState.boxY + TextState.boxH * 0.5f - (h - f.y * font->lineHeight) * 0.5f;
  }
  int32_t index = 0;
  bool hidden = false;
  for (const char16_t* p = text; p;) {
    // LayoutLine moves f on to the line's end, so the glyph walk needs its own copy to apply the
    // codes one by one.
    Factors d = f;   // the factors at the line's start
    const Line line = LayoutLine(p, TextState.boxW, f, nullptr, &align);
    float extra = 0.0f;
    switch (align) {
      case 'C': case 'c': penX = TextState.boxX + TextState.boxW * 0.5f - line.width * 0.5f; break;
      case 'J': case 'j':
        // In a line broken at a blank the last blank is not a gap, hence the minus one: 3 blanks
        // and 0.1 of free width give 0.05 for each of the two gaps. Lines that were not wrapped,
        // such as the last, keep their natural spacing.
        if (line.blanks >= 2 && line.wrapped) extra = (TextState.boxW - line.width) / (float)(line.blanks - 1);
        penX = TextState.boxX;
        break;
      case 'L': case 'l': penX = TextState.boxX; break;
      case 'R': case 'r': penX = TextState.boxX + TextState.boxW - line.width; break;
      default: break;
    }
    TextState.lineStartX = penX;
    for (const char16_t* q = p; q < line.end;) {
      const char16_t c = *q;
      if (c == u'\n' || c == u'\r') {
        q++;
        continue;
      }
      if (c == u'~') {
        // The arguments can be read without a length check, because LayoutLine ends the line
        // before a code that is cut short.
        const char16_t k = q[1];
        if (k == u'C') {
          // "~C950" gives red 1, green about 0.56 and blue 0; characters outside the digits are
          // clamped. The colour lasts into later lines until the next code.
          auto digit = [](char16_t v) { return (float)std::clamp((int32_t)v - '0', 0, 9) / 9.0f; };
          red = digit(q[2]);
          green = digit(q[3]);
          blue = digit(q[4]);
          q += 5;
        } else if (k == u'H') {
          hidden = q[2] == u'1';
          q += 3;
        } else if (k == u'M') {
          // LayoutLine has already applied the alignment, and it governs the whole line, wherever
          // in the line the code stands.
          q += 3;
        } else if (k == u'R') {
          const float s = CodeNumber(q + 2) / 100.0f;
          d.x *= s;
          d.y *= s;
          q += 5;
        } else if (k == u'S') {
          const float ratio = d.x != 0.0f ? d.y / d.x : 0.0f;
          d.x = CodeNumber(q + 2) / 100.0f * font->scale;
          d.y = d.x * ratio;
          q += 5;
        } else if (k == u'T') {
          penX = TextState.boxX + CodeNumber(q + 2);
          q += 5;
        } else {
          q++;   // the tilde alone; what follows is drawn
        }
        continue;
      }
      const Glyph* g = FONT_Glyph(c);
      if (!g) break;
      const float gx = d.x * ExtensionScale(g), gy = d.y * ExtensionScale(g);
      // Blanks and hidden glyphs use up the limit, codes do not. A limit of 3 lets three
      // characters pass and stops at the fourth; 0 draws nothing.
      if (TextState.charLimit != -1 && --TextState.charLimit < 0) {
        TEXT_ResetState();
        return;
      }
      if (c == u' ') {
        penX += g->advance * gx + extra;
        q++;
        continue;
      }
      if (!hidden) {
        const float x0 = penX - gx * g->xOffset, y0 = penY - gy * g->yOffset;
        QUAD_SetRect(x0, y0, x0 + gx * g->width, y0 + gy * g->height);
        QUAD_SetUV(g->u, g->v, g->u + g->width, g->v + g->height + kGlyphBottomPad);
        QUAD_SetColour(red, green, blue, alpha);
        if (font->xOffset != 0.0f || font->yOffset != 0.0f) QUAD_Offset(font->xOffset * gx, font->yOffset * gy);
        // Clipping comes before rotation and effect, so it tests the upright rectangle; the limits
        // are fractions of the screen, turned into pixels here.
        const bool outside =
            TextState.clip && QUAD_Clip(TextState.clipLeft * (float)Config.width, TextState.clipTop * (float)Config.height,
                                        TextState.clipRight * (float)Config.width,
                                        TextState.clipBottom * (float)Config.height);
        if (!outside) {
          if (TextState.angle != 0.0f) QUAD_RotateAbout(TextState.angle, TextState.pivotX, TextState.pivotY);
          // The texture changes just when a drawn glyph comes from the other font, so a run of
          // glyphs from one font binds it once.
          if (g->fromExtension != boundExtension) {
            boundExtension = g->fromExtension;
            DEV_SetTexture(boundExtension ? extensionTexture : mainTexture, 0);
          }
          // The effect reshapes the current quad, so it must run after the rectangle and colour
          // are set and before the draw.
          if (TextState.effect != TEXT_EFFECT_NONE) TEXT_CharEffect(index);
          QUAD_Draw();
        }
      }
      // Hidden and clipped glyphs are counted too, so the others keep their place in the effect's
      // wave; blanks are not.
      index++;
      penX += g->advance * gx;
      q++;
    }
    penY += d.y * font->lineHeight;
    p = line.next;
  }
  TEXT_ResetState();
}

// Darkens the whole screen by 70 percent at full a, then centres the text in a band around
// mid-height. The dark quad must go first, as both use the same depth.
void DrawCodePanel(const char* text, float a) {
  DEV_SetTexture(TEX_Find("TEX_FX_WHITE"), 0);
  DEV_SetBlend(-1);
  QUAD_SetRect(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD_SetDepth(TEXT_UI_DEPTH);
  QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD_SetColour(0.0f, 0.0f, 0.0f, 0.7f * a);
  QUAD_Draw();
  TEXT_SetBox(0.0f, 0.45f, 1.0f, 0.55f);
  TEXT_SetDepth(TEXT_UI_DEPTH);
  TEXT_DrawA(text, a, 0.8f, 1.2f, 'C');
}

}  // namespace

/*---- state ------------------------------------------------------------------*/

void TEXT_SetBox(float x0, float y0, float x1, float y1) {
  if (x0 < -99.0f) {
    TextState.boxX = 0.0f;
    TextState.boxY = 0.0f;
    TextState.boxW = 1.0f;
    TextState.boxH = 1.0f;
  } else if (x1 < -99.0f) {
    // x0 is then the middle of a box one screen wide: 0.3 gives a box from -0.2 to 0.8, starting
    // at y0.
    TextState.boxX = x0 - 0.5f;
    TextState.boxY = y0;
    TextState.boxW = 1.0f;
    TextState.boxH = 1.0f;
  } else {
    TextState.boxX = x0;
    TextState.boxY = y0;
    TextState.boxW = x1 - x0;
    TextState.boxH = y1 - y0;
  }
}

void TEXT_SetColour(float r, float g, float b) {
  TextState.red = r;
  TextState.green = g;
  TextState.blue = b;
}

void TEXT_SetBlend(int32_t mode) { TextState.blend = mode; }
void TEXT_SetDepth(float z) { TextState.depth = z; }
void TEXT_SetCharLimit(int32_t n) { TextState.charLimit = n; }

void TEXT_SetRotation(float angle, float px, float py) {
  TextState.angle = angle;
  TextState.pivotX = px;
  TextState.pivotY = py;
}

void TEXT_SetEffect(int32_t type, float time) {
  TextState.effect = type;
  // A negative time makes the effect run on the real clock; otherwise the caller steers it with
  // its own time.
  TextState.effectTime = time < 0.0f ? FrameTimer.realClock : time;
}

void TEXT_ResetState() {
  TEXT_SetColour(0.5f, 0.5f, 0.5f);
  TextState.effect = TEXT_EFFECT_NONE;
  TextState.blend = -1;
  TextState.angle = 0.0f;
  TextState.charLimit = -1;
  FONT_Select(FONT_GAME);
}

/*---- measuring and drawing --------------------------------------------------*/

void TEXT_Measure(const char16_t* text, float xs, float ys, float* width, float* height, float* positions,
                  int32_t capacity, int32_t* lines) {
  // The literal variant skips TEXT_Lookup. Measure and draw a text with matching variants, or the
  // size may belong to a different string.
  MeasureText(text && *text ? TEXT_Lookup(text) : text, xs, ys, width, height, positions, capacity, lines);
}

void TEXT_MeasureA(const char* text, float xs, float ys, float* width, float* height, float* positions,
                   int32_t capacity, int32_t* lines) {
  TEXT_Measure(Widen(text), xs, ys, width, height, positions, capacity, lines);
}

void TEXT_MeasureLiteral(const char16_t* text, float xs, float ys, float* width, float* height, float* positions,
                         int32_t capacity, int32_t* lines) {
  MeasureText(text, xs, ys, width, height, positions, capacity, lines);
}

void TEXT_Draw(const char16_t* text, float alpha, float xs, float ys, int32_t align) {
  DrawText(text && *text ? TEXT_Lookup(text) : text, alpha, xs, ys, align);
}

void TEXT_DrawA(const char* text, float alpha, float xs, float ys, int32_t align) {
  TEXT_Draw(Widen(text), alpha, xs, ys, align);
}

void TEXT_DrawLiteral(const char16_t* text, float alpha, float xs, float ys, int32_t align) {
  DrawText(text, alpha, xs, ys, align);
}

void TEXT_DrawBoxFrame(float alpha, int32_t type) {
  UI_DrawFrame(type, TextState.boxX, TextState.boxY, TextState.boxX + TextState.boxW, TextState.boxY + TextState.boxH,
               alpha);
}

bool TEXT_CharEffect(int32_t index) {
  const float t = TextState.effectTime;
  const float n = (float)index;
  switch (TextState.effect) {
    case TEXT_EFFECT_BOUNCE: {
      static const float kBounce[16] = {0.1f, 0.6f, 0.5f, 0.3f, 0.9f, 0.4f, 0.8f, 0.2f,
                                        0.5f, 0.7f, 1.0f, 0.7f, 0.0f, 0.2f, 0.8f, 0.3f};
      // The table gives neighbouring characters different heights and repeats every 16; the swing
      // h peaks between 0.04 and 0.08.
      const float r = kBounce[index & 15];
      const float h = std::sin(n + r + 7.0f * t) * (0.04f * r + 0.04f);
      QUAD_Scale(std::cos(n + 8.0f * t) * 0.2f + 1.0f, -1.0f, -1.0f);
      QUAD_Rotate(10.0f * h * r);
      // The absolute value lifts the glyph on both halves of the swing, since y runs downwards.
      QUAD_Offset(0.0f, -std::fabs(h));
      break;
    }
    case TEXT_EFFECT_WOBBLE:
      QUAD_Scale(std::cos(n + 8.0f * t) * 0.4f + 1.0f, -1.0f, -1.0f);
      QUAD_Rotate(0.2f * std::cos(n + 5.0f * t));
      break;
    case TEXT_EFFECT_PULSE: {
      // One unit of d is a pulse and the next a rest, so the cycle takes 2 / 1.5, about 1.33
      // seconds, and each character trails the one before by 0.1 of a unit. On an odd k, g is held
      // at 1 and the sine is about 0. At d = 0.25, h and lift are 0.5: the quad's first scale is
      // 1.5 and the colour is halfway to white.
      const float d = 1.5f * t - 0.1f * n;
      const float k = std::trunc(d);
      float g = d - k + std::fmod(k, 2.0f);
      g = std::min(g, 1.0f);
      const float h = 0.5f * std::sin(kTwoPi * g);
      QUAD_Rotate(-0.5f * h);
      const float lift = std::max(h, 0.0f);
      QUAD_Scale(1.0f + lift, -1.0f, -1.0f);
      QUAD_SetColour(TextState.red + lift * (1.0f - TextState.red), TextState.green + lift * (1.0f - TextState.green),
                     TextState.blue + lift * (1.0f - TextState.blue), TextState.drawAlpha);
      break;
    }
    default: break;
  }
  return false;
}

// DrawCodePanel is local to this unit, so this registration is the one way it gets called.
void TEXT_RegisterPanel() { CODE_SetPanelDrawer(DrawCodePanel); }
