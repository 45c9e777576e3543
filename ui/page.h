// Pages: menus, dialogs and information screens as data. A page file lists
// texts, buttons, pictures and figures; PAGE_Load reads one into one of 50
// page slots (0 the screen's page, 1 the overlay dialogs), the code finds
// elements by name to adjust them, and the page pictures load into the
// texture slots 22..56 that no other page uses.
#pragma once
#include <cstdint>

#include "ui/ske.h"

constexpr int32_t PAGE_SLOTS = 50;
constexpr int32_t PAGE_MAX_TEXTS = 100;
constexpr int32_t PAGE_MAX_PICS = 100;
constexpr int32_t PAGE_MAX_ANIS = 20;
constexpr int32_t PAGE_MAX_EFFECTS = 5;
constexpr int32_t PAGE_NAME_SIZE = 32;       // page ids, text names, texture and skeleton names
constexpr int32_t PAGE_PIC_NAME_SIZE = 16;   // picture and figure names
constexpr int32_t PAGE_TEXT_SIZE = 256;
constexpr int32_t PAGE_TOKEN_SIZE = 128;     // longer tokens are cut
constexpr int32_t PAGE_FIRST_TEXTURE = 22;   // TEX_T_PAGE00
constexpr int32_t PAGE_LAST_TEXTURE = 56;    // TEX_T_PAGE34

// Picture textures besides real ones.
enum : int32_t { PAGE_TEXTURE_DIALOG = 0, PAGE_TEXTURE_SIMPLE = -1 };
enum : int32_t { PIC_EFFECT_NONE = 0, PIC_EFFECT_ROTATION = 1, PIC_EFFECT_UV_SCROLL = 2, PIC_EFFECT_WOBBLE = 3,
                 PIC_EFFECT_BREEZE = 4 };

struct PageText {
  char     name[PAGE_NAME_SIZE];
  char16_t text[PAGE_TEXT_SIZE];   // or a "T_" id
  float    x, y, hw, hh;
  float    rotation;
  float    red, green, blue, alpha;
  int32_t  effect;                 // a label's text effect; a widget's style
  float    xs, ys;
  int32_t  blend;
  int32_t  align;                  // an alignment character
  int32_t  value;                  // binding number, or an edit field's maximum length
  int32_t  command;                // 0 label, > 0 button, -1 slider, -2 edit field, -3 checkbox
  int32_t  font;
  uint8_t  hidden, disabled, clickableAnyway;
  int32_t  tooltip;
  int32_t  caseType;
  int32_t  charLimit;
};

struct PicEffect {
  int32_t type;
  float   speed;
  float   param[4];
  float   phase[4];
};

struct PagePic {
  char      name[PAGE_PIC_NAME_SIZE];
  int32_t   texture;               // PAGE_TEXTURE_DIALOG, PAGE_TEXTURE_SIMPLE or a texture id
  float     x, y, hw, hh;
  float     u0, v0, u1, v1;
  float     red, green, blue, alpha;
  int32_t   blend;
  float     rotation;
  int32_t   layer;                 // 0 below the texts, 1 above
  uint8_t   full;                  // drawn over the whole screen
  int32_t   command;               // > 0: a click on it gives this id
  uint8_t   hidden;
  int32_t   tooltip;
  PicEffect effects[PAGE_MAX_EFFECTS];
  char      textureName[PAGE_NAME_SIZE];
};

struct PageAni {
  char    name[PAGE_PIC_NAME_SIZE];
  float   x, y, scale, rotation;
  float   red, green, blue, alpha;
  int32_t layer;
  int32_t hidden;
  int32_t flags;
  char    skeleton[PAGE_NAME_SIZE];
  char    animation[PAGE_NAME_SIZE];
  float   startTime;
  SkeletonInstance instance;       // the playing skeleton; none when the tables hold no such skeleton
};

struct PageSlot {
  char     name[PAGE_NAME_SIZE];   // the page id loaded, empty when none
  PageText texts[PAGE_MAX_TEXTS];
  int32_t  textCount;
  PagePic  pics[PAGE_MAX_PICS];
  int32_t  picCount;
  PageAni  anis[PAGE_MAX_ANIS];
  int32_t  aniCount;
};
extern PageSlot PageSlots[PAGE_SLOTS];
extern int32_t PAGE_CurrentSlot;   // -1 none
extern float PAGE_Alpha;           // of the page drawn next

void PAGE_ConstructSlot(int32_t slot);
void PAGE_Select(int32_t slot);    // -1 keeps the current one
void PAGE_Clear(int32_t slot);
void PAGE_Unload(int32_t slot, bool releaseTextures);   // only textures no other slot uses
void PAGE_FreeTextures();
PageText* PAGE_NewText();          // none when the slot is full
PagePic* PAGE_NewPic();
PageAni* PAGE_NewAni();
PageText* PAGE_FindText(const char* name, int32_t slot);   // without regard to case; slot -1 the current
PagePic* PAGE_FindPic(const char* name, int32_t slot);
int32_t PAGE_LoadTexture(const char* name);   // 0 when all 35 slots are in use or it cannot be read

// True when loaded anew (or, quiet, missing); false for no id, the page
// already in the slot, a missing page (fatal unless quiet) and a broken page.
bool PAGE_Load(const char* id, int32_t slot, bool applyStyles, bool skipTextures, bool quiet);
// Reads a page text into the current slot; false when it is broken (a quote
// or an element cut off by the end of the text).
bool PAGE_Parse(const char* text, int32_t size);

void PAGE_ApplyStyles();
const PageText* PAGE_FindStyle(const char* name);   // none: there is no style table
void PAGE_ResolveTooltips();
int32_t PAGE_FindTooltipIndex(const char* name);    // 0: there is no tooltip table
const char16_t* PAGE_FindTooltip(const char* name);
void PAGE_ShowTooltip(int32_t index);
void PAGE_SetAlpha(float alpha);

// True when a bone of the skeleton, or of a skeleton attached to it (depth
// below 6), draws with the texture.
bool PAGE_SkeletonUsesTexture(int32_t skeleton, int32_t texture, int32_t depth);
// Gives every bone of the skeleton (and of attached ones, to depth 5) its
// texture through PAGE_LoadTexture.
void PAGE_LoadSkeletonTextures(int32_t skeleton, int32_t depth);

/*---- running a page ----*/
// Once a frame the screen code runs its page: pictures, figures and texts
// are drawn in layers, the page's widgets work, and the command of what was
// clicked comes back. Widgets change the program's values through ten
// numbered bindings the caller sets before the run.

constexpr int32_t PAGE_BINDINGS = 10;
constexpr int32_t PAGE_EDIT_DEFAULT_LENGTH = 16;   // an edit field's length when its value is 0
constexpr float PAGE_BACKDROP_DEPTH = 0.9997f;     // full-screen pictures, behind the world

// Commands with a meaning of their own.
enum : int32_t { PAGE_CMD_SLIDER = -1, PAGE_CMD_EDIT = -2, PAGE_CMD_CHECKBOX = -3, PAGE_CMD_SITE = -5,
                 PAGE_CMD_EDITOR = -7 };

// Moves, turns and scales every element of the next run (rotation 1 about
// the screen centre, the scale about it, the offset, rotation 2 about it);
// put back to none after each run.
struct PageTransformRec {
  float   offsetX, offsetY;
  float   rotation1, rotation2;
  float   scale;
  uint8_t flag;
};
extern PageTransformRec PageTransform;
extern int32_t* PageIntBindings[PAGE_BINDINGS];     // none: unbound
extern float*   PageFloatBindings[PAGE_BINDINGS];
extern int32_t  PAGE_Result;                        // this run's command, 0 none
extern float    PageClockPhase1, PageClockPhase2;   // radians, drive the BREEZE effect
extern float    PageClockSpeed;
extern int32_t  PAGE_DialogStyle;                   // frame type of "dialog" pictures
extern const char* const PAGE_MakerSite;            // the web site command -5 opens

// Runs the page in the slot for this frame; the command clicked, 0 none.
int32_t PAGE_Run(int32_t slot);
// The last run of each slot, for whoever must tell which pages are on the
// screen: those run since the frame began.
struct PageRunRec {
  bool     ran;
  uint32_t frame;              // UI_FrameSerial of the run
  float    alpha;
  PageTransformRec transform;
};
extern PageRunRec PAGE_LastRuns[PAGE_SLOTS];
// A normalised point of the page as a run with this transform shows it.
void PAGE_TransformPoint(const PageTransformRec& transform, float* x, float* y);
// A screen's full-screen page: the name's first three characters become
// "PAG", the page loads into slot 0 (a new page resets the widgets when
// asked), then runs. A name shorter than three characters is refused (0).
int32_t PAGE_Show(const char* name, bool resetUI);
// Binding n (0..9) to a value; binding one kind clears the other of that number.
void PAGE_BindInt(int32_t n, int32_t* value);
void PAGE_BindFloat(int32_t n, float* value);
void PAGE_SetTransform(float offsetX, float offsetY, float scale, float rotation1, float rotation2, bool flag);
void PAGE_TickClocks();                             // nothing calls it: the BREEZE phases stay 0
// What a fired page button or clicked picture does: -5 opens the maker's
// site and quits the game; any other id becomes the run's result.
void PAGE_Command(int32_t id);

// The steps of a run.
void PAGE_DrawPics(int32_t layer);
void PAGE_DrawPic(PagePic* picture);
void PAGE_PicEffect(PagePic* picture, PicEffect* effect, bool advance);
void PAGE_DrawAnis(int32_t layer);
void PAGE_DrawAni(PageAni* figure);
void PAGE_DrawTexts();
void PAGE_DrawText(PageText* text, bool force);
