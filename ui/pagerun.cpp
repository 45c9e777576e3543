// The page run time: once a frame a screen runs its page, which draws its
// pictures, figures and texts in layers, lets its widgets work on the bound
// values and gives back the command of what was clicked. (The page slots
// and the reader are page.cpp.)
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "ui/edit.h"
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"

// Runs one page slot a frame. PAGE_Run selects the slot, draws the pictures and figures of layer
// 0, then the texts and widgets, then layer 1 over them; a click met on the way goes through
// PAGE_Command into PAGE_Result, which the run hands back. PAGE_Alpha and PageTransform are set by
// the caller beforehand and hold for one run, while the value bindings stay until they are
// changed. Pictures are built in the shared QuadScreen, so the order rectangle, effects, page
// transform, draw has to be kept.
PageTransformRec PageTransform = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// The bind functions leave at most one of the two tables set for a number, so a widget never finds
// both kinds under it.
int32_t* PageIntBindings[PAGE_BINDINGS];
float*   PageFloatBindings[PAGE_BINDINGS];
int32_t  PAGE_Result = 0;
float    PageClockPhase1 = 0.0f, PageClockPhase2 = 0.0f;
float    PageClockSpeed = 1.0f;
int32_t  PAGE_DialogStyle = UI_FRAME_WINDOW;
const char* const PAGE_MakerSite = "https://www.harrowfen.example";

namespace {

constexpr float kHoverGrowth = 1.025f;
// Half sizes as fractions of the screen, before the figure's scale. On a 4:3 screen the box comes
// out about square: 0.05 * 4 and 0.0667 * 3 are both 0.2.
constexpr float kFigureHalfWidth = 0.05f, kFigureHalfHeight = 0.0667f;
constexpr float kBreezeSpread = 5.0f;
constexpr float kClockRatio = 1.75f;

// Outside 0..9 a value binds nothing.
int32_t* IntBinding(int32_t n) { return n >= 0 && n < PAGE_BINDINGS ? PageIntBindings[n] : nullptr; }
// An edit field's value is a length and passes through here too: 16 gives no binding instead of a
// read past the table.
float* FloatBinding(int32_t n) { return n >= 0 && n < PAGE_BINDINGS ? PageFloatBindings[n] : nullptr; }

// Exact comparison is enough, since the neutral values are assigned and not computed. The flag
// plays no part.
bool TransformIsIdentity() {
  const PageTransformRec& t = PageTransform;
  return t.offsetX == 0.0f && t.offsetY == 0.0f && t.rotation1 == 0.0f && t.rotation2 == 0.0f && t.scale == 1.0f;
}

// The screen quad through the page transform.
void ApplyTransformToQuad() {
  if (TransformIsIdentity()) return;
  const PageTransformRec& t = PageTransform;
  // The order must stay that of PAGE_TransformPoint, or pictures would drift away from the figures
  // and texts of the same page.
  if (t.rotation1 != 0.0f) QUAD_RotateAbout(t.rotation1, 0.5f, 0.5f);
  if (t.scale != 1.0f) QUAD_Scale(t.scale, 0.5f, 0.5f);
  QUAD_Offset(t.offsetX, t.offsetY);
  if (t.rotation2 != 0.0f) QUAD_RotateAbout(t.rotation2, 0.5f, 0.5f);
}

// A normalised point turned about the screen centre, in pixels so the turn keeps its shape.
void TurnAboutCentre(float angle, float* x, float* y) {
  // On a 1600 x 900 screen a quarter turn takes (0.75, 0.5), 400 pixels right of the centre, to
  // 400 pixels below it: (0.5, 0.944).
  const float w = (float)Config.width, h = (float)Config.height;
  const float dx = (*x - 0.5f) * w, dy = (*y - 0.5f) * h, c = std::cos(angle), s = std::sin(angle);
  *x = 0.5f + (dx * c - dy * s) / w;
  *y = 0.5f + (dx * s + dy * c) / h;
}

// A normalised point through the page transform.
void ApplyTransformToPoint(float* x, float* y) {
  if (TransformIsIdentity()) return;
  PAGE_TransformPoint(PageTransform, x, y);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < PAGE_SLOTS; }

PageSlot* Current() { return ValidSlot(PAGE_CurrentSlot) ? &PageSlots[PAGE_CurrentSlot] : nullptr; }

// fmod keeps the sign of v, so a negative rest is lifted by one period: -0.25 with period 1
// becomes 0.75.
float Wrap(float v, float period) {
  v = std::fmod(v, period);
  return v < 0.0f ? v + period : v;
}

}  // namespace

PageRunRec PAGE_LastRuns[PAGE_SLOTS];

void PAGE_TransformPoint(const PageTransformRec& t, float* x, float* y) {
  // With scale 0.5, offset 0.1 and no turns, x = 0.75 becomes 0.5 + 0.125 + 0.1 = 0.725.
  TurnAboutCentre(t.rotation1, x, y);
  *x = 0.5f + (*x - 0.5f) * t.scale + t.offsetX;
  *y = 0.5f + (*y - 0.5f) * t.scale + t.offsetY;
  TurnAboutCentre(t.rotation2, x, y);
}

int32_t PAGE_Run(int32_t slot) {
  // 1.
  PAGE_Result = 0;
  if (ValidSlot(slot)) {
    // Recorded before drawing, because alpha and transform are put back to neutral at the end of
    // the run.
    PAGE_LastRuns[slot] = PageRunRec{true, UI_FrameSerial, PAGE_Alpha, PageTransform};
    PAGE_Select(slot);
    // 2.
    PAGE_DrawPics(0);
    PAGE_DrawAnis(0);
    PAGE_DrawTexts();
    // An edit field selects its own font and leaves it selected, so the default comes back here.
    FONT_Select(0);
    PAGE_DrawPics(1);
    PAGE_DrawAnis(1);
  }
  // 3.
  const int32_t result = PAGE_Result;
  // Done for an invalid slot as well, so settings meant for this run cannot leak into the next.
  PAGE_Alpha = 1.0f;
  PageTransform = PageTransformRec{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
  return result;
}

int32_t PAGE_Show(const char* name, bool resetUI) {
  // The first three characters are replaced: a shorter name has none to replace.
  if (!name || strnlen(name, 3) < 3) {
    LOG_Write("PAGE_Show : refused page name \"%s\"", name ? name : "");
    return 0;
  }
  // "MENMAIN" becomes "PAGMAIN". A name longer than 31 characters is cut; the length test above
  // guarantees that the three bytes overwritten are all part of the name.
  char id[PAGE_NAME_SIZE];
  std::snprintf(id, sizeof id, "%s", name);
  std::memcpy(id, "PAG", 3);
  // PAGE_Load gives false while the page is already in the slot, so calling this every frame does
  // not reset the widgets every frame.
  if (PAGE_Load(id, 0, true, false, false) && resetUI) UI_Reset();
  return PAGE_Run(0);
}

void PAGE_BindInt(int32_t n, int32_t* value) {
  if (n < 0 || n >= PAGE_BINDINGS) return;
  // A null value leaves the number unbound in both tables.
  PageIntBindings[n] = value;
  PageFloatBindings[n] = nullptr;
}

void PAGE_BindFloat(int32_t n, float* value) {
  if (n < 0 || n >= PAGE_BINDINGS) return;
  PageFloatBindings[n] = value;
  PageIntBindings[n] = nullptr;
}

// The scale comes before the rotations here but after them in the record, so the values are
// reordered.
void PAGE_SetTransform(float offsetX, float offsetY, float scale, float rotation1, float rotation2, bool flag) {
  PageTransform = PageTransformRec{offsetX, offsetY, rotation1, rotation2, scale, (uint8_t)flag};
}

void PAGE_TickClocks() {
  const float dt = FrameTimer.scaledFrameSeconds;
  // Wrapping at a full turn leaves the cosine unchanged and keeps the phase small enough to stay
  // precise.
  PageClockPhase1 = Wrap(PageClockPhase1 + PageClockSpeed * dt, MATH_TWO_PI);
  PageClockPhase2 = Wrap(PageClockPhase2 + PageClockSpeed * dt * kClockRatio, MATH_TWO_PI);
}

void PAGE_Command(int32_t id) {
  if (id == PAGE_CMD_SITE) {
    SYS_OpenURL("%s?ref=%s", PAGE_MakerSite, SYS_ProductName);
    AppState.quit = 1;
    return;
  }
  // When several elements fire in one run, the last one drawn decides the result.
  PAGE_Result = id;
}

void PAGE_DrawPics(int32_t layer) {
  PageSlot* s = Current();
  if (!s) return;
  for (int32_t i = 0; i < s->picCount; i++) {
    PagePic& p = s->pics[i];
    if (p.layer != layer || p.hidden) continue;
    // Frames do not go through PAGE_DrawPic, so effects, page transform and click handling are not
    // applied to them here.
    if (p.texture == PAGE_TEXTURE_SIMPLE || p.texture == PAGE_TEXTURE_DIALOG)
      UI_DrawFrame(p.texture == PAGE_TEXTURE_SIMPLE ? UI_FRAME_BOX : PAGE_DialogStyle, p.x - p.hw, p.y - p.hh,
                   p.x + p.hw, p.y + p.hh, PAGE_Alpha * p.alpha);
    else
      PAGE_DrawPic(&p);
  }
}

void PAGE_DrawPic(PagePic* p) {
  // 1.
  DEV_SetBlend(p->blend);
  DEV_SetTexture(p->texture, 0);
  const float a = PAGE_Alpha;
  // Blend -1 fades by alpha. The other blends fade by darkening the colour and keep alpha: red 0.8
  // at page alpha 0.5 is drawn as 0.4.
  if (a == 1.0f) QUAD_SetColour(p->red, p->green, p->blue, p->alpha);
  else if (p->blend == -1) QUAD_SetColour(p->red, p->green, p->blue, p->alpha * a);
  else QUAD_SetColour(p->red * a, p->green * a, p->blue * a, p->alpha);
  // 2.
  const PageTransformRec& t = PageTransform;
  // A backdrop ends here, before effects and clicks. Its texture corners serve only to tell
  // whether it is flipped.
  if (p->full && t.scale == 1.0f && t.rotation1 == 0.0f && t.rotation2 == 0.0f) {
    QUAD_SetDepth(PAGE_BACKDROP_DEPTH);
    QUAD_DrawFullScreen(0, false, true, p->u1 < p->u0, p->v1 < p->v0);
    return;
  }
  // 3.
  QUAD_SetRect(p->x - p->hw, p->y - p->hh, p->x + p->hw, p->y + p->hh);
  QUAD_SetDepth(UI_DEPTH);
  QUAD_SetUV(p->u0, p->v0, p->u1, p->v1);
  if (p->rotation != 0.0f) QUAD_Rotate(p->rotation);
  // Effects work in the page's own coordinates, so they come before the page transform. Several of
  // them add up in array order.
  for (PicEffect& fx : p->effects)
    if (fx.type != PIC_EFFECT_NONE) PAGE_PicEffect(p, &fx, true);
  ApplyTransformToQuad();
  // 4.
  if (p->command == PAGE_CMD_EDITOR) return;
  // Any command left other than 0 reacts, negative ones included, so -5 works on a picture. Points
  // exactly on the edge do not count.
  if (p->command != 0) {
    const float mx = MouseState.x, my = MouseState.y;
    if (mx > p->x - p->hw && mx < p->x + p->hw && my > p->y - p->hh && my < p->y + p->hh &&
        !WidgetState.mouseTakenLastFrame) {
      // A picture showing the first half of its texture has its lit version in the second: u from
      // 0..0.5 moves to 0.5..1. The same goes for v; any other picture grows by 2.5 percent.
      if (p->u1 == 0.5f) {
        for (PRCT_Vect& v : QuadScreen.c) v.u += 0.5f;
      } else if (p->v1 == 0.5f) {
        for (PRCT_Vect& v : QuadScreen.c) v.v += 0.5f;
      } else {
        QUAD_Scale(kHoverGrowth, -1.0f, -1.0f);
      }
      // Acts on the press, not on the release.
      if (MouseState.button[MOUSE_LEFT].justPressed) PAGE_Command(p->command);
    }
  }
  // 5.
  QUAD_Draw();
}

// Changes the corners already in QuadScreen, in pixels, in the order top left, top right, bottom
// left, bottom right. With advance false the effect shows at its present phase without moving on.
void PAGE_PicEffect(PagePic* p, PicEffect* fx, bool advance) {
  const float dt = FrameTimer.scaledFrameSeconds;
  const float w = (float)Config.width, h = (float)Config.height;
  PRCT_Vect* c = QuadScreen.c;
  switch (fx->type) {
    case PIC_EFFECT_ROTATION:
      if (advance) fx->phase[0] = Wrap(fx->phase[0] + fx->speed * dt, MATH_TWO_PI);
      QUAD_RotateAbout(fx->phase[0], p->x, p->y);
      break;
    case PIC_EFFECT_UV_SCROLL:
      if (advance) {
        // Speed is textures per second across and param[0] the same down: speed 0.25 over 0.1
        // seconds adds 0.025 to u.
        fx->phase[0] = Wrap(fx->phase[0] + fx->speed * dt, 1.0f);
        fx->phase[1] = Wrap(fx->phase[1] + fx->param[0] * dt, 1.0f);
      }
      for (int32_t k = 0; k < 4; k++) {
        c[k].u += fx->phase[0];
        c[k].v += fx->phase[1];
      }
      break;
    case PIC_EFFECT_WOBBLE: {
      // Unequal rates keep the four corners from moving in step.
      static const float kRates[4] = {1.0f, 1.5f, 0.75f, 1.25f};
      if (advance)
        for (int32_t k = 0; k < 4; k++) {
          fx->phase[k] += fx->speed * dt * kRates[k];
          if (fx->phase[k] > MATH_TWO_PI) fx->phase[k] -= MATH_TWO_PI;
        }
      const float ax = fx->param[0] * w, ay = fx->param[0] * h;
      static const float kSide[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      for (int32_t k = 0; k < 4; k++) {
        // The fixed shift outward equals the swing, so a corner never comes inside the original
        // rectangle: param[0] 0.01 on 1600 pixels moves the right corners 0 to 32 pixels outward.
        c[k].x += kSide[k][0] * ax + ax * std::cos(fx->phase[k]);
        c[k].y += kSide[k][1] * ay + ay * std::sin(fx->phase[k]);
      }
      break;
    }
    case PIC_EFFECT_BREEZE: {
      // The clock speed is shared, so the picture drawn last with a positive param[0] sets it for
      // all.
      if (fx->param[0] > 0.0f) PageClockSpeed = fx->param[0];
      const float phase = kBreezeSpread * p->x - p->y;
      // Both cosines lie within -1..1, so speed is the largest angle in radians. The phase comes
      // from the position, which makes neighbours sway differently.
      const float angle = fx->speed * std::cos(PageClockPhase2 + phase) * std::cos(PageClockPhase1 + phase);
      // The top corners sway about the middle of the bottom edge.
      const float px = (c[2].x + c[3].x) * 0.5f, py = (c[2].y + c[3].y) * 0.5f;
      const float cs = std::cos(angle), sn = std::sin(angle);
      for (int32_t k = 0; k < 2; k++) {
        const float dx = c[k].x - px, dy = c[k].y - py;
        c[k].x = px + dx * cs - dy * sn;
        c[k].y = py + dx * sn + dy * cs;
      }
      break;
    }
    default:
      break;
  }
}

void PAGE_DrawAnis(int32_t layer) {
  PageSlot* s = Current();
  if (!s) return;
  for (int32_t i = 0; i < s->aniCount; i++)
    if (s->anis[i].layer == layer && !s->anis[i].hidden) PAGE_DrawAni(&s->anis[i]);
}

void PAGE_DrawAni(PageAni* a) {
  if (!a->instance.skeleton) {
    // No skeleton of that name: a plain box where the figure stands.
    DEV_SetTexture(TEX_ID_FX_WHITE, 0);
    DEV_SetBlend(-1);
    const float hw = kFigureHalfWidth * a->scale, hh = kFigureHalfHeight * a->scale;
    QUAD_SetRect(a->x - hw, a->y - hh, a->x + hw, a->y + hh);
    QUAD_SetDepth(UI_DEPTH);
    QUAD_ResetUV();
    QUAD_SetColour(a->red, a->green, a->blue, a->alpha);
    if (a->rotation != 0.0f) QUAD_RotateAbout(a->rotation, a->x, a->y);
    ApplyTransformToQuad();
    QUAD_Draw();
    return;
  }
  float x = a->x, y = a->y;
  ApplyTransformToPoint(&x, &y);
  const float aspect = Config.height > 0 ? (float)Config.width / (float)Config.height : 1.0f;
  // SKE_SetPosition also resets angle, mirroring and scale, so it must come first. Skeletons
  // measure in screen heights on both axes, hence x times the aspect.
  SKE_SetPosition(Vector{x * aspect, y, 0.0f});
  SKE_SetAngle(a->rotation + PageTransform.rotation1 + PageTransform.rotation2);
  SKE_SetFlipX((a->flags & 1) != 0);
  SKE_SetFlipY((a->flags & 2) != 0);
  SKE_SetScale(a->scale * PageTransform.scale);
  SKE_SetColour(a->red, a->green, a->blue, a->alpha * PAGE_Alpha);
  SKE_UpdateAndDraw(&a->instance, true, true);
}

void PAGE_DrawTexts() {
  PageSlot* s = Current();
  if (!s) return;
  for (int32_t i = 0; i < s->textCount; i++) PAGE_DrawText(&s->texts[i], false);
}

void PAGE_DrawText(PageText* t, bool force) {
  // With force, a hidden text is drawn all the same.
  if (t->hidden && !force) return;
  float x = t->x, y = t->y;
  ApplyTransformToPoint(&x, &y);
  // The centre went through the transform above; sizes only need its scale.
  const float k = PageTransform.scale;
  const float hw = t->hw * k, hh = t->hh * k, xs = t->xs * k, ys = t->ys * k;
  const float a = PAGE_Alpha;
  // A label.
  if (t->value == 0 && t->command == 0) {
    FONT_Select(t->font);
    TEXT_SetBox(x - hw, y - hh, x + hw, y + hh);
    if (t->rotation != 0.0f) TEXT_SetRotation(t->rotation, x, y);
    TEXT_SetEffect(t->effect, -1.0f);
    if (t->charLimit != -1) TEXT_SetCharLimit(t->charLimit);
    // As with pictures, blend -1 leaves the fading to the alpha passed to TEXT_Draw, and other
    // blends darken the colour too.
    if (t->blend == -1) {
      TEXT_SetColour(t->red, t->green, t->blue);
    } else {
      TEXT_SetBlend(t->blend);
      TEXT_SetColour(t->red * a, t->green * a, t->blue * a);
    }
    TEXT_Draw(t->text, t->alpha * a, xs, ys, t->align);
    FONT_Select(0);
    return;
  }
  // A widget. Without a binding it works on a value that lasts one frame.
  UI_SetRotation(t->rotation);
  UI_SetScale(xs);
  UI_SetAlpha(a);
  UI_SetDisabled(t->disabled != 0, t->clickableAnyway != 0);
  int32_t scratchInt = 0;
  float scratchFloat = 0.5f;
  int32_t* boundInt = IntBinding(t->value);
  float* boundFloat = FloatBinding(t->value);
  char label[PAGE_TEXT_SIZE];
  TEXT_ToNarrow(t->text, label, sizeof label);
  if (t->command == PAGE_CMD_CHECKBOX) {
    UI_Checkbox(boundInt ? boundInt : &scratchInt, x, y, xs);
  } else if (t->command == PAGE_CMD_EDIT) {
    FONT_Select(t->font);
    TEXT_SetBlend(t->blend);
    TEXT_SetColour(t->red * a, t->green * a, t->blue * a);
    // Small letters become capitals: 'c' (99) becomes 'C' (67).
    const int32_t align = t->align >= 'a' && t->align <= 'z' ? t->align - 32 : t->align;
    // For this widget value is a length and effect picks between variants, so neither is a binding
    // or a text effect. The field gets the slot's own text buffer, which the case change below
    // then works on.
    UI_EditField(t->text, t->value ? t->value : PAGE_EDIT_DEFAULT_LENGTH, x, y, hw, xs, ys, align, t->effect == 1,
                 false, t->effect != 2, 0);
    if (t->caseType) TEXT_ChangeCase(t->text, t->caseType);
  } else if (t->command == PAGE_CMD_SLIDER && t->value != 0) {
    UI_Slider(boundFloat ? boundFloat : &scratchFloat, label, x, y, hw, UI_SLIDER_ARROWS);
  } else if (t->value != 0) {
    // A radio button: the bound value changes, the run's result does not.
    UI_Button(UiButton{boundInt ? boundInt : &scratchInt, t->command, label, x, y, 2.0f * hw, 0});
  } else {
    if (t->effect == 0) {
      UI_Button(UiButton{nullptr, t->command, label, x, y, 2.0f * hw, 0});
    } else if (t->effect >= 1 && t->effect <= 4) {
      UI_ImageButton(nullptr, t->command, TEX_Find("TEX_ARROWOFF"), TEX_Find("TEX_ARROWON"), x, y, xs, -1.0f, 0,
                     t->effect == 1 || t->effect == 3, t->effect >= 3);
    }
    // The click is used up here, so a later element with the same command does not fire again.
    if (WidgetState.clickedId == t->command) {
      PAGE_Command(t->command);
      WidgetState.clickedId = 0;
    }
  }
  // Disabling is shared widget state and would otherwise carry over to widgets drawn after this
  // one.
  UI_SetDisabled(false, false);
}
