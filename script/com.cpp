// Handlers of the control and object commands: waits, jumps, skips,
// conditions, ends, calls of other routines and events, and the commands
// that act on objects as records (the object a routine works on, flags,
// mesh, variables, counters, areas, leeches, kills). SCR_ExecuteStatement
// calls them through the command table.
#include "script/com.h"

#include <climits>
#include <cstring>

#include "effects/fx.h"
#include "effects/pup.h"
#include "render/mesh.h"
#include "script/scr.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "world/area.h"
#include "world/chunk.h"
#include "world/item.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/walk.h"

/*---------------------------------------------------------------------------*/
// Routine control

void COM_NULL() {
  LOG_Fatal("COM_NULL Found");
  SCR_Yield();
}

void COM_ACTION() {}

void COM_DEBUG() {}

void COM_EVENT() {
  char name[SCR_WORD_SIZE];
  // Copied out because SCR_Args is shared, and whatever the event sets off may fill it with
  // another statement's arguments.
  memcpy(name, SCR_Args.word[0], sizeof name);
  SCR_FireEvent(name);
}

// Execution only arrives here after an IF that held, as COM_IF steps past the word ELSE when its
// test fails. So the statement after it is the branch not taken.
void COM_ELSE() { SCR_NextPosition = SCR_SkipStatement(SCR_NextPosition); }

// Yields whether or not the label exists, so a script looping on itself gives way once per pass.
// With an unknown label it carries on at the next statement.
void COM_GOTO() {
  char label[SCR_WORD_SIZE];
  memcpy(label, SCR_Args.word[0], sizeof label);
  const char* target = SCR_FindLabel(label);
  if (target) SCR_NextPosition = target;
  SCR_Yield();
}

void COM_RETURN() { SCR_EndRoutine(); }

void COM_ROU() {
  ScriptRoutine* self = SCR_Current;
  if (!self) return;
  // The first and third letters decide: GOSUB, GOTO, START and STOP would give G-S, G-T, S-A and
  // S-O. Other words do nothing.
  const char a = SCR_Args.word[0][0], c = SCR_Args.word[0][2];
  char name[SCR_WORD_SIZE];
  memcpy(name, SCR_Args.word[1], sizeof name);
  const bool call = a == 'G' && c == 'S', jump = a == 'G' && c == 'T';
  const bool start = a == 'S' && c == 'A', stop = a == 'S' && c == 'O';
  if (stop) {
    if (!name[0]) SCR_EndRoutine();
    else SCR_StopRoutines(OBJ_Current, name);
    return;
  }
  if (!call && !jump && !start) return;
  // A jump is exempt because this routine ends in exchange and no call is left waiting.
  if ((call || start) && SCR_CallDepth(self) >= SCR_MAX_CALL_DEPTH) {
    SCR_Report("Script routine \"%s\" : calls nested deeper than %d; %s is not started", self->name,
               (int)SCR_MAX_CALL_DEPTH, name);
    return;
  }
  ScriptRoutine* started = SCR_StartNamedRoutine(name, OBJ_Current, nullptr);
  if (!started) return;
  // This routine ends only once the new one exists, so a failed jump leaves it running at its next
  // statement.
  if (jump) {
    SCR_EndRoutine();
    return;
  }
  // Both forms link back to this routine. A call stops it at once, while a start lets it run on
  // and only notes the call as pending, for a later WAIT of 0 to pick up.
  started->caller = self;
  if (call) {
    self->state = SCR_STATE_CALL;
    SCR_Yield();
  } else {
    self->pending = SCR_STATE_CALL;
  }
}

void COM_SLEEP() {
  ScriptRoutine* r = SCR_Current;
  if (!r) return;
  r->sleepFrames = SCR_Args.integer[0];
  r->state = SCR_STATE_SLEEP;
  SCR_Yield();
}

void COM_WAIT() {
  ScriptRoutine* r = SCR_Current;
  if (!r) return;
  const float seconds = SCR_Args.real[0];
  // Any number but 0 is a timed wait. With 0 the routine takes over its pending state, such as
  // SCR_STATE_CALL left by COM_ROU, and with nothing pending it merely yields.
  if (seconds != 0.0f) {
    r->waitSeconds = seconds;
    r->state = SCR_STATE_WAIT;
  } else if (r->pending != SCR_STATE_RUN) {
    // Waits for the last long action; the pending state stays.
    r->state = r->pending;
  }
  SCR_Yield();
}

// Keeps a single routine of a name, whatever object the others belong to: the newcomer that runs
// this ends and the one already there stays. Routines without a name are let through.
void COM_ONE() {
  ScriptRoutine* self = SCR_Current;
  if (!self || !self->name[0]) return;
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    const ScriptRoutine& r = SCR_Routines[i];
    if (r.inUse && &r != self && SCR_SameName(r.name, self->name)) {
      SCR_EndRoutine();
      return;
    }
  }
}


/*---------------------------------------------------------------------------*/
// Conditions

uint8_t SCR_MaxColourByte(const Colour& c) {
  uint8_t m = c.r;
  if (c.g > m) m = c.g;
  if (c.b > m) m = c.b;
  return m;
}

struct ScrDisplayFlag {
  const char* name;
  uint32_t    objectBit;
  uint32_t    templateBit;
};

// A template bit of 0 means the flag lives on the object alone, and COM_SET then leaves the
// template untouched.
static const ScrDisplayFlag scrDisplayFlags[] = {
    {"DFG_HIDE", DFG_HIDE, 0},
    {"DFG_PERMINANT", DFG_PERMINANT, TEMPLATE_PERMANENT},
    {"DFG_RENDER", DFG_RENDER, 0},
};

bool SCR_DisplayFlag(const char* name, uint32_t* objectBit, uint32_t* templateBit) {
  for (const ScrDisplayFlag& f : scrDisplayFlags) {
    if (!SCR_SameName(f.name, name)) continue;
    if (objectBit) *objectBit = f.objectBit;
    if (templateBit) *templateBit = f.templateBit;
    return true;
  }
  return false;
}

const char* SCR_WalkModeName(int32_t mode) {
  // Indexed by the walker's mode number, so the order has to match the modes, and the bound below
  // has to match the number of names.
  static const char* const names[] = {"WM_NONE", "WM_JUMP", "WM_STRAIGHT", "WM_FALL", "WM_LATCH"};
  return mode >= 0 && mode < 5 ? names[mode] : nullptr;
}

// The operator suffix of an IF key, cut off the key.
static int32_t SCR_CutOperator(char* key) {
  size_t n = strlen(key);
  if (n == 0) return SCR_OP_EQUAL;
  int32_t op = SCR_OP_EQUAL;
  size_t cut = 0;
  // No operator means equal. "TIMER3 >=" is cut by two characters and then by the space, leaving
  // "TIMER3" and greater-or-equal. A single '=' is cut by one, and only one space is dropped.
  switch (key[n - 1]) {
    case '!': op = SCR_OP_NOT_EQUAL; cut = 1; break;
    case '<': op = SCR_OP_LESS; cut = 1; break;
    case '>': op = SCR_OP_GREATER; cut = 1; break;
    case '=':
      cut = 2;
      switch (n >= 2 ? key[n - 2] : 0) {
        case '!': op = SCR_OP_NOT_EQUAL; break;
        case '<': op = SCR_OP_LESS_EQUAL; break;
        case '>': op = SCR_OP_GREATER_EQUAL; break;
        case '=': op = SCR_OP_EQUAL; break;
        default: op = SCR_OP_EQUAL; cut = 1; break;
      }
      break;
    default:
      return SCR_OP_EQUAL;
  }
  n -= cut;
  key[n] = 0;
  if (n > 0 && key[n - 1] == ' ') key[n - 1] = 0;
  return op;
}

// Gives the exact opposite, ties included: 5 < 5 fails, and its inverse 5 >= 5 holds.
static int32_t SCR_InvertOperator(int32_t op) {
  switch (op) {
    case SCR_OP_EQUAL: return SCR_OP_NOT_EQUAL;
    case SCR_OP_NOT_EQUAL: return SCR_OP_EQUAL;
    case SCR_OP_LESS: return SCR_OP_GREATER_EQUAL;
    case SCR_OP_GREATER_EQUAL: return SCR_OP_LESS;
    case SCR_OP_LESS_EQUAL: return SCR_OP_GREATER;
    case SCR_OP_GREATER: return SCR_OP_LESS_EQUAL;
    default: return op;
  }
}

// A plain cast is undefined for NaN and for values out of range, so NaN becomes 0 and the ends are
// clamped. Otherwise the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
int32_t SCR_Truncate(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return (int32_t)f;
}

// The value tests: v against float 1 (or integer 1). False when the value
// does not exist (no object, puppet or walker), so the test fails.
static bool SCR_HoldsValue(float v, float against, int32_t op) { return !SCR_CompareFloat(v, against, op); }

// Whether the IF test of the key holds.
static bool SCR_TestHolds(const char* key, int32_t op, float f, int32_t i) {
  Object* obj = OBJ_Current;
  const char a = key[0], b = a ? key[1] : 0;
  // For yes-or-no tests only not-equal has an effect; the other operators all read as "is set",
  // and the number given is ignored.
  auto flag = [op](bool set) { return op == SCR_OP_NOT_EQUAL ? !set : set; };
// Only the first two letters pick the test, and their case matters.
#define SCR_KEY(x, y) (a == (x) && b == (y))
  // Draws a new number per test: with '<' and 25 it holds about a quarter of the time.
  if (SCR_KEY('C', 'H')) return SCR_HoldsValue(MATH_RandFloat(0.0f, 100.0f), f, op);
  if (SCR_KEY('T', 'I')) {
    // Checks one character after another, so a short key is not read beyond its end. The timer's
    // digit is the sixth character.
    const char n = key[2] && key[3] && key[4] ? key[5] : 0;
    if (n < '0' || n > '9') {
      SCR_Report("Script IF : \"%s\" names no timer", key);
      return true;
    }
    return SCR_HoldsValue(SCR_Timers[n - '0'], f, op);
  }
  // Whole-number tests such as this one compare with the truncated value, so 2.7 in the script
  // counts as 2.
  if (SCR_KEY('I', 'T')) return SCR_HoldsValue((float)ITEM_Get(key + 5), (float)i, op);
  if (SCR_KEY('T', 'A')) return flag(FxLetterbox.on != 0);
  if (SCR_KEY('R', 'O')) return flag(SCR_IsRoutineRunning(key + 4, SCR_Current));
  if (SCR_KEY('T', 'F')) {
    // Every display flag's name begins with DF, so such a key names none.
    if (!obj || !obj->tmpl) return op != SCR_OP_EQUAL;
    return true;
  }
  const bool known = SCR_KEY('P', 'L') || SCR_KEY('R', 'G') || SCR_KEY('F', 'V') || SCR_KEY('I', 'V') ||
                     SCR_KEY('W', 'R') || SCR_KEY('P', 'U') || SCR_KEY('P', 'A') || SCR_KEY('B', 'F') ||
                     SCR_KEY('D', 'E') || SCR_KEY('D', 'F') || SCR_KEY('W', 'M') || SCR_KEY('C', 'O');
  if (!known) return true;   // a key of no test counts as true
  // A plain false that ignores the operator, so a negated test fails too when there is no object.
  // The same goes for a missing player, walker or running animation further down.
  if (!obj) return false;    // the object's tests have nothing to test
  if (SCR_KEY('P', 'L')) {
    Object* player = OBJ_Player;
    if (!player) return false;
    Vector d = player->transform.position;
    const Vector& p = obj->transform.position;
    d.x -= p.x;
    d.y -= p.y;
    d.z -= p.z;
    return SCR_HoldsValue(VEC_Length(d), f, op);
  }
  if (SCR_KEY('R', 'G')) return SCR_HoldsValue((float)SCR_MaxColourByte(obj->colour), (float)i, op);
  if (SCR_KEY('F', 'V') || SCR_KEY('I', 'V')) {
    // The fifth character, 1 to 3, picks variable 0 to 2; any other counts as true.
    const char n = key[2] && key[3] ? key[4] : 0;
    if (n < '1' || n > '3') return true;
    if (a == 'F') return SCR_HoldsValue(obj->floatVars[n - '1'], f, op);
    return SCR_HoldsValue((float)obj->intVars[n - '1'], (float)i, op);
  }
  if (SCR_KEY('W', 'R') || SCR_KEY('W', 'M')) {
    const Walker* walker = WALK_Find();
    if (!walker) return false;
    if (a == 'W' && b == 'R') return SCR_HoldsValue(walker->progress, f, op);
    const char* name = SCR_WalkModeName(walker->mode);
    return flag(name && SCR_SameName(name, key));
  }
  if (SCR_KEY('P', 'U')) {
    Puppet* pup = obj->puppet;
    if (!pup || pup->animation == 0) return false;
    const PanView view = PUP_AnimView(pup->animation);
    if (!view.Valid()) return false;
    return SCR_HoldsValue(pup->time * view.TimeScale(), f, op);
  }
  if (SCR_KEY('P', 'A')) {
    Puppet* pup = obj->puppet;
    // Zero stands for no animation on both sides, so without the check on anim an unknown name
    // would match an idle puppet. A missing puppet counts as "not playing", so here not-equal does
    // hold.
    const int32_t anim = pup ? PUP_FindAnim(key) : 0;
    return flag(pup && anim != 0 && pup->animation == anim);
  }
  if (SCR_KEY('B', 'F')) return flag(MESH_IsNamed(key, obj));
  if (SCR_KEY('D', 'E')) return flag(obj->detector != nullptr);
  if (SCR_KEY('D', 'F')) {
    uint32_t bit = 0;
    if (!SCR_DisplayFlag(key, &bit, nullptr)) return true;
    return flag((obj->flags & bit) != 0);
  }
  if (SCR_KEY('C', 'O')) return flag(SCR_HasSection(obj->scriptText, key + 4));
#undef SCR_KEY
  return true;
}

// When the test holds it simply returns and the next statement runs. When it fails, that one
// statement is skipped, and if the word ELSE follows, execution resumes right behind it.
void COM_IF() {
  char key[SCR_WORD_SIZE];
  memcpy(key, SCR_Args.word[0], sizeof key);
  const float f = SCR_Args.real[0];
  int32_t op = SCR_CutOperator(key);
  const char* name = key;
  if (*name == '!') {
    // A leading '!' flips the operator, not the result, so a test that fails for want of an object
    // still fails.
    name++;
    op = SCR_InvertOperator(op);
  }
  SCR_Args.integer[0] = SCR_Truncate(f);
  if (SCR_TestHolds(name, op, f, SCR_Args.integer[0])) return;
  const char* after = SCR_SkipStatement(SCR_NextPosition);
  // The skipped statement's ')' is stepped over first: read at the ')' the
  // word would be empty, and an ELSE after a statement with arguments would
  // never be seen (both branches skipped).
  char word[SCR_NAME_SIZE];
  const char* past = SCR_ReadWord(SCR_SkipSpace(after), word, sizeof word, false);
  // If the word read was not ELSE it belongs to the next statement, so execution goes back to the
  // point before it.
  SCR_NextPosition = strcmp(word, "ELSE") == 0 ? past : after;
}

/*---------------------------------------------------------------------------*/
// The object as a record

// The variable a key's fifth character names (1..3), -1 for none.
static int32_t SCR_VariableIndex(const char* word) {
  const char n = word[0] && word[1] && word[2] && word[3] ? word[4] : 0;
  return n >= '1' && n <= '3' ? n - '1' : -1;
}

void COM_ADD() {
  Object* obj = OBJ_Current;
  const char* word = SCR_Args.word[0];
  // Accepts only the first integer variable; other words are ignored. The amount is truncated, so
  // 1.9 adds 1.
  if (!obj || word[0] != 'I' || SCR_VariableIndex(word) != 0) return;
  obj->intVars[0] += SCR_Truncate(SCR_Args.real[0]);
}

void COM_SET() {
  const char* word = SCR_Args.word[0];
  const float f = SCR_Args.real[0];
  const int32_t i = SCR_Truncate(f);
  SCR_Args.integer[0] = i;
  const char a = word[0], b = a ? word[1] : 0;
  if (a == 'T' && b == 'I') {
    const char n = word[2] && word[3] && word[4] ? word[5] : 0;
    if (n >= '0' && n <= '9') SCR_Timers[n - '0'] = f;
    else SCR_Report("Script SET : \"%s\" names no timer", word);
    return;
  }
  Object* obj = OBJ_Current;
  if (!obj) return;
  if (a == 'B' && b == 'F') {
    const int32_t row = MESH_Find(word);
    // A name with no mesh leaves the present mesh in place.
    if (row != 0) OBJ_SetMesh(obj, row, true);
  } else if ((a == 'D' || a == 'T') && b == 'F') {
    uint32_t objectBit = 0, templateBit = 0;
    if (!SCR_DisplayFlag(word, &objectBit, &templateBit)) return;
    // Goes by the truncated value, so 0.5 clears the flag just as 0 does.
    if (i != 0) obj->flags |= objectBit;
    else obj->flags &= ~objectBit;
    // Flags with a template bit are mirrored there, so the object and its template agree.
    if (obj->tmpl && templateBit) {
      if (i != 0) obj->tmpl->item.flags |= templateBit;
      else obj->tmpl->item.flags &= ~templateBit;
    }
  } else if ((a == 'F' || a == 'I') && b == 'V') {
    const int32_t n = SCR_VariableIndex(word);
    if (n < 0) return;
    if (a == 'F') obj->floatVars[n] = f;
    else obj->intVars[n] = i;
  }
}

void COM_ITEM() {
  char name[SCR_WORD_SIZE];
  memcpy(name, SCR_Args.word[1], sizeof name);
  const int32_t n = SCR_Args.integer[0];
  // Taking away is adding the negative. INT32_MIN has no positive counterpart and negating it
  // would overflow, so the largest integer is used instead.
  if (SCR_Args.word[0][0] == 'D') ITEM_Add(name, n == INT32_MIN ? INT32_MAX : -n);
  else if (SCR_Args.word[0][0] == 'S') ITEM_Set(name, n);
}

// A template's marks: the object is killed, or its MAIN must not start again.
static void SCR_MarkTemplate(Object* obj, uint32_t marks) {
  if (obj && obj->tmpl) obj->tmpl->item.flags |= marks;
}

void COM_KILL() {
  Object* obj = OBJ_Current;
  const char a = SCR_Args.word[0][0];
  // R and S end only the routine and keep the object, but bar its MAIN from starting again.
  if (a == 'R' || a == 'S') {
    SCR_EndRoutine();
    SCR_MarkTemplate(obj, TEMPLATE_NO_MAIN);
    return;
  }
  if (!obj) return;
  // Only objects in the dynamic list may be killed by a script; for others neither the routine nor
  // the template is touched.
  if (!OBJ_IsInList(&OBJ_DynamicList, obj)) {
    LOG_Fatal("Tried to kill a non-dynamic object");
    return;
  }
  OBJ_Kill(obj);
  // With O the object is killed but the routine runs on and the template stays unmarked. Other
  // words also end the routine and mark the template.
  if (a == 'O') return;
  SCR_EndRoutine();
  SCR_MarkTemplate(obj, TEMPLATE_KILLED | TEMPLATE_NO_MAIN);
}

void COM_LEECH() {
  Object* obj = OBJ_Current;
  if (!obj) return;
  LEECH_FromSpec(obj, -1);   // reads the slots this statement filled
}

/*---------------------------------------------------------------------------*/
// The object a routine works on

// Whether the object's script names it so (its NAME section, any case).
static bool SCR_HasName(const Object* obj, const char* name) {
  // Reading the section overwrites SCR_Args.word[0], the running statement's own first word.
  // Callers must copy what they need from it beforehand, as COM_OBJ does.
  static const uint8_t codes[] = {SCR_ARG_WORD1, 0};
  return SCR_ReadSection(obj->scriptText, "NAME", codes) && SCR_SameName(SCR_Args.word[0], name);
}

static Object* SCR_FindInGroup(const Object* owner, const char* name) {
  // An owner without a group gives null here, which then matches the dynamic objects that have no
  // group either. The first match in list order wins.
  const Group* group = owner ? owner->group : nullptr;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o->group == group && SCR_HasName(o, name)) return o;
  return nullptr;
}

static Object* SCR_FindInLevel(const Object* owner, const char* name) {
  if (!owner || !owner->tmpl) return nullptr;
  // Searches the static list, limited to objects whose template carries the same key as the
  // owner's.
  const int32_t key = owner->tmpl->item.key;
  for (Object* o = OBJ_StaticList.First(); o != OBJ_StaticList.End(); o = o->next)
    if (o->tmpl && o->tmpl->item.key == key && SCR_HasName(o, name)) return o;
  return nullptr;
}

static Object* SCR_FindByItem(const char* word) {
  int32_t id = 0;
  // Stops at the first character that is not a digit, so "12a" gives 12 and a word without digits
  // gives 0. The bound keeps the result at 999999999 or less, within an int32_t.
  for (const char* p = word; *p >= '0' && *p <= '9' && id < 100000000; p++) id = id * 10 + (*p - '0');
  int32_t kind = -1;
  LevelItem* item = LVL_GetItem(id, &kind);
  // The kind has to be checked before the cast, since an item of another kind is not a Template.
  if (!item || kind != ITEM_KIND_TEMPLATE) return nullptr;
  return OBJ_FindByTemplate((const Template*)item);
}

void COM_OBJ() {
  ScriptRoutine* r = SCR_Current;
  if (!r) return;
  char name[SCR_WORD_SIZE];
  memcpy(name, SCR_Args.word[1], sizeof name);
  const char a = SCR_Args.word[0][0], b = a ? SCR_Args.word[0][1] : 0;
  Object* chosen = OBJ_Current;
  if (a == 'G' && b == 'E') {
    // An unknown name falls back to the routine's owner, whereas the searches further down keep
    // the current object when they find nothing.
    Object* named = SCR_FindName(name);
    chosen = named ? named : r->owner;
  } else if (a == 'M' && b == 'E') {
    chosen = r->owner;
  } else if (a == 'S' && b == 'E') {
    if (OBJ_Current) SCR_AddName(OBJ_Current, name);
  } else {
    Object* found = nullptr;
    if (a == 'P' && b == 'L') found = OBJ_Player;
    else if (a == 'G' && b == 'R') found = SCR_FindInGroup(r->owner, name);
    else if (a == 'L' && b == 'V') found = SCR_FindInLevel(r->owner, name);
    else if (a == 'G' && b == 'U') found = SCR_FindByItem(name);
    if (found) chosen = found;
  }
  // Both are set: OBJ_Current serves the statements that follow, and r->object keeps the choice
  // with the routine.
  OBJ_Current = chosen;
  r->object = chosen;
}

/*---------------------------------------------------------------------------*/
// Areas

void COM_AREA() {
  const char a = SCR_Args.word[0][0], b = a ? SCR_Args.word[0][1] : 0;
  const int32_t n = SCR_Args.integer[0];
  if (a == 'S' && b == 'E') {
    // Room for the first number, SCR_AREA_LIST more and one spare.
    int32_t list[SCR_AREA_LIST + 2];
    list[0] = n;
    SCR_ReadNumberList(nullptr, nullptr, list + 1, SCR_AREA_LIST, -1);
    // The list ends at the first -1, so a statement whose first number is -1 requests no area. The
    // requests are gathered first and applied together afterwards.
    for (int32_t i = 0; i < SCR_AREA_LIST + 1 && list[i] != -1; i++) AREA_Request(list[i]);
    AREA_Apply();
  } else if ((a == 'O' && b == 'F') || (a == 'O' && b == 'N')) {
    AREA_Switch(n, b == 'N');
    AREA_Apply();
  } else if (a == 'A' && b == 'L') {
    if (OBJ_Current) OBJ_Current->area = -1;
  }
}
