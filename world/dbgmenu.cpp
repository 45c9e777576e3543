// The debug menu and the object inspector built on it. The menu walks an
// array of entries; the inspector rebuilds its own array every frame from
// the object lists, so the values it shows and edits are always live.
#include "world/dbgmenu.h"

#include <cstdio>
#include <cstring>

#include "shell/key.h"
#include "shell/utf.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/chunk.h"
#include "world/obj.h"

// Starts closed, with nothing selected.
DebugMenuState DbgMenu = {nullptr, -1, 0, 0, 0};

namespace {

constexpr uint32_t DBGMENU_OPEN_KEY = VK_F12;   // with Ctrl and Shift
constexpr uint32_t VK_PERIOD = 0xBE;
constexpr int32_t  CTRL_STEPS = 10;

// Drawing: lines from the top left, small.
constexpr float LINE_LEFT = 0.03f;
constexpr float LINE_TOP = 0.03f;
constexpr float LINE_HEIGHT = 0.026f;
constexpr float LINE_SIZE = 0.45f;
constexpr float PANEL_WIDTH = 0.46f;

// Colours 0..4 of the lines, then the first entry's and the selection's.
constexpr float LINE_COLOURS[5][3] = {
    {0.5f, 0.5f, 0.5f}, {0.5f, 0.25f, 0.22f}, {0.26f, 0.5f, 0.3f}, {0.26f, 0.36f, 0.55f}, {0.55f, 0.48f, 0.2f}};
constexpr float FIRST_COLOUR[3] = {0.3f, 0.5f, 0.55f};
constexpr float SELECTED_COLOUR[3] = {0.6f, 0.58f, 0.3f};

/*---- the inspector's state ----*/

constexpr int32_t INSPECT_LIST_LINES = 24;
constexpr int32_t INSPECT_ENTRIES = INSPECT_LIST_LINES + 24;
// Limits for edits only: a value beyond them is shown as it is and pulled inside by the first Left
// or Right on its line.
constexpr float   INSPECT_RANGE = 100000.0f;

DebugMenuEntry inspectMenu[INSPECT_ENTRIES];
int32_t inspectFirst = 0;      // the first object the list shows
// Both marks are negative, so neither can be mistaken for an object's index, which counts from 0.
constexpr int32_t INSPECT_NONE = -1;   // nothing picked this frame
constexpr int32_t INSPECT_BACK = -2;   // back to the list
int32_t inspectPick = INSPECT_NONE;    // what the actions set: an object's index, or back
Object* inspectObject = nullptr;

bool Held(uint32_t key) { return KeyState.held[key] != 0; }

// Entries before the DBGMENU_END mark. There is no other bound, so every menu array must carry
// that mark.
int32_t EntryCount(const DebugMenuEntry* menu) {
  int32_t n = 0;
  while (menu[n].type != DBGMENU_END) n++;
  return n;
}

template <class T>
void Clamp(T& v, float lo, float hi) {
  if (v < (T)lo) v = (T)lo;
  if (v > (T)hi) v = (T)hi;
}

}  // namespace

/*---- the menu ----*/

void DBGMENU_Reset() {
  // The inspected object and a waiting pick go as well, so nothing here still points at an object
  // afterwards.
  DbgMenu.menu = nullptr;
  DbgMenu.selected = -1;
  inspectObject = nullptr;
  inspectPick = INSPECT_NONE;
}

// Keeps the caller's pointer, not a copy, so the array must stay in place while the menu is open.
// Null closes the menu.
void DBGMENU_Set(DebugMenuEntry* menu) {
  DbgMenu.menu = menu;
  DbgMenu.selected = -1;
  DbgMenu.command = 0;
}

void DBGMENU_Move(int32_t direction) {
  if (!DbgMenu.menu) return;
  const int32_t n = EntryCount(DbgMenu.menu);
  // With nothing selected the walk starts from entry 0: down tries entry 1 first, up wraps to the
  // last entry.
  int32_t i = DbgMenu.selected < 0 ? 0 : DbgMenu.selected;
  for (int32_t tries = 0; tries < n; tries++) {
    i += direction;
    if (i >= n) i = 0;
    else if (i < 0) i = n - 1;
    // Entry 0 is never selected; reaching it drops the selection. With 5 entries of which 2 and 3
    // are selectable, down from 3 passes 4, wraps to 0 and selects none, and the next down lands
    // on 2.
    if (i == 0) break;
    if (DbgMenu.menu[i].type >= DBGMENU_SELECTABLE) {
      DbgMenu.selected = i;
      return;
    }
  }
  DbgMenu.selected = -1;
}

// Direction is -1 for Left, 1 for Right and 0 for Enter. On numbers, Enter changes nothing and
// publishes the entry's command; Left and Right write straight through the target pointer and then
// clamp.
void DBGMENU_Adjust(int32_t direction) {
  if (!DbgMenu.menu || DbgMenu.selected < 0) return;
  DebugMenuEntry& e = DbgMenu.menu[DbgMenu.selected];
  // Zero stays zero with Ctrl held, so Enter still reaches the command branches. With a step of
  // 0.1, Ctrl and Right add 1.0.
  const int32_t s = (KeyState.modifiers & KEYMOD_CTRL) ? direction * CTRL_STEPS : direction;
  switch (e.type) {
    case DBGMENU_FLOAT:
      if (s == 0) DbgMenu.command = e.command;
      else if (e.floatTarget) {
        *e.floatTarget += e.step * (float)s;
        Clamp(*e.floatTarget, e.minimum, e.maximum);
      }
      break;
    case DBGMENU_INT:
      if (s == 0) DbgMenu.command = e.command;
      else if (e.intTarget) {
        *e.intTarget += s * (int32_t)e.step;
        Clamp(*e.intTarget, e.minimum, e.maximum);
      }
      break;
    case DBGMENU_ACTION: {
      // An action stores one of three values: minimum for Left, step for Enter, maximum for Right.
      // Ctrl has no effect here.
      const float value = direction < 0 ? e.minimum : direction == 0 ? e.step : e.maximum;
      if (e.floatTarget) *e.floatTarget = value;
      if (e.intTarget) *e.intTarget = (int32_t)value;
      break;
    }
    case DBGMENU_STRING:
      if (s == 0) DbgMenu.command = e.command;
      break;
    default:
      break;
  }
}

void DBGMENU_Type(int32_t key) {
  if (!DbgMenu.menu || DbgMenu.selected < 0) return;
  DebugMenuEntry& e = DbgMenu.menu[DbgMenu.selected];
  if (e.type != DBGMENU_STRING || !e.text || e.textSize <= 0) return;
  const size_t length = std::strlen(e.text);
  // Keys name characters by their virtual codes: letters and digits are
  // their own, the rest that a name may hold are mapped here.
  char c = 0;
  // The period key empties the whole text instead of typing a character.
  if (key == (int32_t)VK_PERIOD) {
    e.text[0] = 0;
    return;
  } else if (key == (int32_t)VK_BACK) {
    if (length > 0) e.text[length - 1] = 0;
    return;
  } else if (key >= 'A' && key <= 'Z') {
    // Letter keys carry the capital's code; without Shift, 'A' - 'A' + 'a' gives 'a'.
    c = (char)((KeyState.modifiers & KEYMOD_SHIFT) ? key : key - 'A' + 'a');
  } else if ((key >= '0' && key <= '9') || key == (int32_t)VK_SPACE) {
    c = (char)key;
  }
  // Leaves room for the NUL: a textSize of 8 takes a seventh character but not an eighth. A key
  // that maps to nothing leaves c at 0 and the text unchanged.
  if (c && length + 1 < (size_t)e.textSize) {
    e.text[length] = c;
    e.text[length + 1] = 0;
  }
}

// False means the entry prints no line, and out is then empty. A longer line is cut to size and
// still ends in a NUL. A number without a target shows a notice in place of its label.
bool DBGMENU_FormatLine(const DebugMenuEntry& e, char* out, int32_t size) {
  if (size <= 0) return false;
  out[0] = 0;
  switch (e.type) {
    case DBGMENU_TEXT:
      std::snprintf(out, (size_t)size, "%s", e.label);
      return true;
    case DBGMENU_FLOAT:
      if (e.floatTarget) std::snprintf(out, (size_t)size, "%s : %0.2f", e.label, (double)*e.floatTarget);
      else std::snprintf(out, (size_t)size, "NO FLOAT VALUE");
      return true;
    case DBGMENU_INT:
      if (e.intTarget) std::snprintf(out, (size_t)size, "%s : %d", e.label, (int)*e.intTarget);
      else std::snprintf(out, (size_t)size, "NO INT VALUE");
      return true;
    case DBGMENU_ACTION:
      std::snprintf(out, (size_t)size, "%s ...", e.label);
      return true;
    case DBGMENU_STRING:
      std::snprintf(out, (size_t)size, "%s : '%s'", e.label, e.text ? e.text : "");
      return true;
    default:
      return false;
  }
}

static void DBGMENU_DrawLine(const char* text, int32_t entry) {
  // The selection's colour wins over the first entry's, and both win over the colour set by colour
  // entries.
  const float* tint = entry == DbgMenu.selected ? SELECTED_COLOUR : entry == 0 ? FIRST_COLOUR : LINE_COLOURS[DbgMenu.colour];
  // The row comes from the lines drawn so far, not from the entry's index, because colour entries
  // take no row. With 2 lines drawn, y is 0.03 + 2 * 0.026 = 0.082.
  const float y = LINE_TOP + (float)DbgMenu.lines * LINE_HEIGHT;
  TEXT_SetBox(LINE_LEFT, y, LINE_LEFT + PANEL_WIDTH, y + LINE_HEIGHT);
  TEXT_SetDepth(TEXT_UI_DEPTH);
  TEXT_SetColour(tint[0], tint[1], tint[2]);
  const std::u16string wide = UTF_FromUtf8(text);
  TEXT_DrawLiteral(wide.c_str(), 1.0f, LINE_SIZE, LINE_SIZE, 'l');
}

// Lines the menu takes: what the drawing walk counts.
static int32_t DBGMENU_CountLines(const DebugMenuEntry* menu) {
  // Must agree with the walk in DBGMENU_Draw, or the panel will not fit its lines: a new type that
  // prints has to be added both here and in DBGMENU_FormatLine.
  int32_t lines = 0;
  for (const DebugMenuEntry* e = menu; e->type != DBGMENU_END; e++)
    if (e->type == DBGMENU_EMPTY || e->type == DBGMENU_TEXT || (e->type >= DBGMENU_FLOAT && e->type <= DBGMENU_STRING))
      lines++;
  return lines;
}

// The inspector's array, rebuilt from what the objects are now.
static void DBGMENU_RebuildInspector();

void DBGMENU_Draw() {
  if (!DbgMenu.menu) return;
  // The frame's pass may have destroyed the object on show since the update.
  if (DBGMENU_InspectorOpen()) DBGMENU_RebuildInspector();
  const int32_t total = DBGMENU_CountLines(DbgMenu.menu);
  // Half the height of the lines plus a margin of half LINE_TOP above and below. Ten lines give
  // 0.5 * (0.26 + 0.03) = 0.145.
  const float hh = 0.5f * ((float)total * LINE_HEIGHT + 2.0f * LINE_TOP * 0.5f);
  UI_DrawWindow(LINE_LEFT + 0.5f * PANEL_WIDTH, LINE_TOP + hh - LINE_TOP * 0.5f, 0.5f * PANEL_WIDTH + 0.01f, hh, 0.85f);
  DbgMenu.colour = 0;
  DbgMenu.lines = 0;
  char line[DBGMENU_LABEL_SIZE * 2 + 64];
  for (int32_t i = 0; DbgMenu.menu[i].type != DBGMENU_END; i++) {
    const DebugMenuEntry& e = DbgMenu.menu[i];
    // A colour entry takes no row and holds for the lines after it, until the next colour entry.
    if (e.type >= DBGMENU_COLOUR0 && e.type <= DBGMENU_COLOUR4) {
      DbgMenu.colour = e.type - DBGMENU_COLOUR0;
    } else if (e.type == DBGMENU_EMPTY) {
      DbgMenu.lines++;
    } else if (DBGMENU_FormatLine(e, line, (int32_t)sizeof line)) {
      DBGMENU_DrawLine(line, i);
      DbgMenu.lines++;
    }
  }
  TEXT_ResetState();
}

/*---- the object inspector ----*/

namespace {

int32_t ObjectCount(int32_t* dynamicCount) {
  int32_t n = 0;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) n++;
  // Taken between the two walks, while n still counts only the dynamic objects.
  if (dynamicCount) *dynamicCount = n;
  for (Object* o = OBJ_StaticList.First(); o != OBJ_StaticList.End(); o = o->next) n++;
  return n;
}

// Objects counted through the dynamic list, then the static one.
Object* ObjectAt(int32_t index) {
  // With 3 dynamic objects, index 3 is the first static one. An index past the last object gives
  // null.
  ObjectList* lists[2] = {&OBJ_DynamicList, &OBJ_StaticList};
  for (ObjectList* list : lists)
    for (Object* o = list->First(); o != list->End(); o = o->next)
      if (index-- == 0) return o;
  return nullptr;
}

// Compares addresses only and never reads through obj, so it can be asked about an object that has
// since been destroyed.
bool Alive(const Object* obj) {
  if (!obj) return false;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o == obj) return true;
  for (Object* o = OBJ_StaticList.First(); o != OBJ_StaticList.End(); o = o->next)
    if (o == obj) return true;
  return false;
}

const char* NameOf(const Object* obj) { return obj->tmpl ? obj->tmpl->item.name : "(made by code)"; }

struct Builder {
  int32_t n = 0;
  DebugMenuEntry& Add(int32_t type, const char* label) {
    // n stops at the last slot, INSPECT_ENTRIES - 1: further entries overwrite that slot, and End
    // turns it into the end mark, so the array is never overrun.
    DebugMenuEntry& e = inspectMenu[n < INSPECT_ENTRIES - 1 ? n++ : n];
    // Wipes what the slot held before, so no target pointer from an earlier frame survives in it.
    e = DebugMenuEntry{};
    e.type = type;
    std::snprintf(e.label, sizeof e.label, "%s", label);
    return e;
  }
  void Float(const char* label, float* target, float step) {
    DebugMenuEntry& e = Add(DBGMENU_FLOAT, label);
    e.floatTarget = target;
    e.minimum = -INSPECT_RANGE;
    e.maximum = INSPECT_RANGE;
    e.step = step;
  }
  void Int(const char* label, int32_t* target, float lo, float hi) {
    DebugMenuEntry& e = Add(DBGMENU_INT, label);
    e.intTarget = target;
    e.minimum = lo;
    e.maximum = hi;
    e.step = 1.0f;
  }
  void Pick(const char* label, int32_t index) {
    DebugMenuEntry& e = Add(DBGMENU_ACTION, label);
    e.intTarget = &inspectPick;
    // With all three values equal, Left, Enter and Right all pick. DBGMENU_Adjust only stores the
    // index in inspectPick; the next Rebuild acts on it.
    e.minimum = e.maximum = e.step = (float)index;
  }
  void End() {
    inspectMenu[n] = DebugMenuEntry{};
    inspectMenu[n].type = DBGMENU_END;
  }
};

void BuildList() {
  int32_t dynamicCount = 0;
  const int32_t total = ObjectCount(&dynamicCount);
  // The lists may have shrunk since the last frame: a first index of 40 with 30 objects left
  // becomes 29, and with none left 0.
  if (inspectFirst > total - 1) inspectFirst = total > 0 ? total - 1 : 0;
  if (inspectFirst < 0) inspectFirst = 0;
  Builder b;
  char label[DBGMENU_LABEL_SIZE];
  std::snprintf(label, sizeof label, "OBJECTS : %d (%d DYNAMIC, %d STATIC)", (int)total, (int)dynamicCount,
                (int)(total - dynamicCount));
  b.Add(DBGMENU_TEXT, label);
  // FIRST is an ordinary int entry on inspectFirst, so Left and Right scroll the list by one
  // object and by ten with Ctrl.
  b.Int("FIRST", &inspectFirst, 0.0f, (float)(total > 0 ? total - 1 : 0));
  b.Add(DBGMENU_EMPTY, "");
  Object* o = ObjectAt(inspectFirst);
  for (int32_t i = 0; o && i < INSPECT_LIST_LINES; i++) {
    const int32_t index = inspectFirst + i;
    const Vector& p = o->transform.position;
    std::snprintf(label, sizeof label, "%d %s S%d A%d (%0.1f %0.1f %0.1f)", (int)index, NameOf(o), (int)o->state,
                  (int)o->area, (double)p.x, (double)p.y, (double)p.z);
    b.Add(index < dynamicCount ? DBGMENU_COLOUR0 : DBGMENU_COLOUR0 + 3, "");
    b.Pick(label, index);
    o = o->next;
    // Steps from the dynamic list into the static one. The static end is tested second, so an
    // empty static list stops the loop as well.
    if (o == OBJ_DynamicList.End()) o = OBJ_StaticList.First();
    if (o == OBJ_StaticList.End()) o = nullptr;
  }
  b.End();
}

// The number entries point into the object itself, so they are good only while it lives; Rebuild
// calls this only after Alive has found it.
void BuildDetail(Object* o) {
  Builder b;
  char label[DBGMENU_LABEL_SIZE];
  std::snprintf(label, sizeof label, "OBJECT : %s", NameOf(o));
  b.Add(DBGMENU_TEXT, label);
  b.Pick("BACK", INSPECT_BACK);
  std::snprintf(label, sizeof label, "STATE %d  AREA %d  RENDER %d  MESH %d  FLAGS %X", (int)o->state, (int)o->area,
                (int)o->renderType, (int)o->mesh, (unsigned)o->flags);
  b.Add(DBGMENU_TEXT, label);
  b.Add(DBGMENU_EMPTY, "");
  b.Add(DBGMENU_COLOUR0 + 2, "");
  Transform& t = o->transform;
  b.Float("X", &t.position.x, 0.1f);
  b.Float("Y", &t.position.y, 0.1f);
  b.Float("Z", &t.position.z, 0.1f);
  b.Float("SCALE X", &t.scale.x, 0.05f);
  b.Float("SCALE Y", &t.scale.y, 0.05f);
  b.Float("SCALE Z", &t.scale.z, 0.05f);
  b.Add(DBGMENU_COLOUR0 + 4, "");
  const char* ints[3] = {"INT 1", "INT 2", "INT 3"};
  const char* floats[3] = {"FLOAT 1", "FLOAT 2", "FLOAT 3"};
  for (int32_t i = 0; i < 3; i++) b.Int(ints[i], &o->intVars[i], -INSPECT_RANGE, INSPECT_RANGE);
  for (int32_t i = 0; i < 3; i++) b.Float(floats[i], &o->floatVars[i], 0.1f);
  b.End();
}

// The menu for this frame, from what the objects are now.
void Rebuild() {
  // The pick is an index into the lists as they stood when the key was handled. DBGMENU_Update
  // rebuilds right after the keys, so it still names the object the line showed.
  if (inspectPick != INSPECT_NONE) {
    Object* picked = inspectPick == INSPECT_BACK ? nullptr : ObjectAt(inspectPick);
    if (picked != inspectObject) {
      inspectObject = picked;
      // The other page has different entries at the same places, so the old selection would mean
      // something else.
      DbgMenu.selected = -1;
    }
    inspectPick = INSPECT_NONE;
  }
  if (inspectObject && !Alive(inspectObject)) inspectObject = nullptr;
  if (inspectObject) BuildDetail(inspectObject);
  else BuildList();
  const int32_t n = EntryCount(inspectMenu);
  // The new array may be shorter than the one the selection was made in.
  if (DbgMenu.selected >= n) DbgMenu.selected = -1;
}

}  // namespace

static void DBGMENU_RebuildInspector() { Rebuild(); }

void DBGMENU_OpenInspector() {
  inspectObject = nullptr;
  inspectPick = INSPECT_NONE;
  inspectFirst = 0;
  Rebuild();
  DBGMENU_Set(inspectMenu);
}

bool DBGMENU_InspectorOpen() { return DbgMenu.menu == inspectMenu; }

// Closing the menu does not clear inspectObject, so the open menu decides whether it counts.
Object* DBGMENU_Inspected() { return DBGMENU_InspectorOpen() ? inspectObject : nullptr; }

/*---- the frame ----*/

void DBGMENU_Update() {
  const bool open = KeyState.pressed[DBGMENU_OPEN_KEY] && Held(VK_CONTROL) && Held(VK_SHIFT);
  // With a menu open, the opening keys or Escape close it, whichever menu it is; with none open,
  // only the opening keys act.
  if (open || (DbgMenu.menu && KeyState.pressed[VK_ESCAPE])) {
    if (DbgMenu.menu) DBGMENU_Set(nullptr);
    else if (open) DBGMENU_OpenInspector();
    KEY_Reset();
    return;
  }
  // Without a menu the function returns before KEY_Reset, leaving the keys as they were.
  if (!DbgMenu.menu) return;
  const bool inspector = DBGMENU_InspectorOpen();
  // Must come before the keys: the array's targets point into objects that may have gone since the
  // last rebuild, and an edit would write through them.
  if (inspector) Rebuild();
  // A command therefore lasts from the key that raised it until the next update with a menu open.
  DbgMenu.command = 0;
  if (KeyState.pressed[VK_UP]) DBGMENU_Move(-1);
  if (KeyState.pressed[VK_DOWN]) DBGMENU_Move(1);
  if (KeyState.pressed[VK_LEFT]) DBGMENU_Adjust(-1);
  if (KeyState.pressed[VK_RIGHT]) DBGMENU_Adjust(1);
  if (KeyState.pressed[VK_RETURN]) DBGMENU_Adjust(0);
  if (KeyState.keyPressedThisFrame) DBGMENU_Type(KeyState.keyPressedThisFrame);
  KEY_Reset();
  if (!inspector) return;
  // What the keys changed shows at once: a pick opens its object, an edit
  // of the transform rebuilds its matrices.
  if (inspectObject) TRANSFORM_Invalidate(inspectObject->transform);
  Rebuild();
}
