// The routine interpreter: routine records, the frame step, statements and
// the command table, events, named objects and timers. The world update
// runs SCR_UpdateAll once a frame before the cut-scenes; objects made from
// templates start their routines and register their events here.
#include "script/scr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "effects/pup.h"
#include "script/com.h"
#include "script/scene.h"
#include "shell/app.h"
#include "shell/log.h"
#include "world/obj.h"
#include "world/walk.h"

// Runs object scripts one slice per frame. SCR_StartRoutine fills a free record, and SCR_UpdateAll
// makes each active record current and steps it by its state. In the run state SCR_RunStatements
// handles the braces itself and passes other words to SCR_ExecuteStatement, which finds the row,
// parses the arguments and calls the handler. Handlers take no parameters: they work through
// SCR_Current, OBJ_Current, SCR_NextPosition and the yield and end flags, so an inline text run in
// the middle of a statement has to save and restore these. SCR_Init must come first, because
// keywords are found through the index it builds.
ScriptRoutine SCR_Routines[SCR_ROUTINES];
ScriptEvent   SCR_Events[SCR_EVENTS];
int32_t       SCR_EventCount;
NamedObject   SCR_Names[SCR_NAMES];
int32_t       SCR_NameCount;
float         SCR_Timers[SCR_TIMERS];

ScriptRoutine* SCR_Current;
ScriptRoutine* SCR_LastStarted;
const char*    SCR_NextPosition;

static bool scrYield;          // the current routine's statements stop for this frame
static bool scrEnd;            // the current routine has ended
static bool scrCurrentFreed;   // a statement freed the record being stepped
static bool scrInline;         // record 0 is running an inline text
static char scrKeyword[SCR_KEYWORD_SIZE];

/*---------------------------------------------------------------------------*/
// The command table, grouped by first letter

#define SCR_ROW(id, handler, keyword, ...) {id, handler, keyword, {__VA_ARGS__}, 0}

// Positions in this array and ids part after id 19: PLR has id 21 but sits at position 20, and
// scrLetterRow holds positions. The null keyword of the last row ends the loops over the table, so
// a new row goes before it.
ScriptCommand SCR_Commands[] = {
    SCR_ROW(0, COM_NULL, "NULL", 0),
    SCR_ROW(1, COM_ADD, "ADD", SCR_ARG_WORD1, SCR_ARG_FLOAT1),
    SCR_ROW(2, COM_ACTION, "ACTION", 0),
    SCR_ROW(3, COM_AREA, "AREA", SCR_ARG_WORD1, SCR_ARG_INT1, SCR_ARG_RAW),
    SCR_ROW(4, COM_CAM, "CAM", SCR_ARG_WORD1, SCR_ARG_FLOAT1),
    SCR_ROW(5, COM_ELSE, "CLICKED", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(6, COM_DET, "DET", SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3),
    SCR_ROW(7, COM_DEBUG, "DEBUG", SCR_ARG_WORD1),
    SCR_ROW(8, COM_EVENT, "EVENT", SCR_ARG_WORD1),
    SCR_ROW(9, COM_ELSE, "ELSE", 0),
    SCR_ROW(10, COM_FX, "FX", SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3),
    SCR_ROW(11, COM_GOTO, "GOTO", SCR_ARG_WORD1),
    SCR_ROW(12, COM_IF, "IF", SCR_ARG_WORD1, SCR_ARG_FLOAT1),
    SCR_ROW(13, COM_ITEM, "ITEM", SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_INT1),
    SCR_ROW(14, COM_DEBUG, "INTREST", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(15, COM_KILL, "KILL", SCR_ARG_WORD1),
    SCR_ROW(16, COM_LEECH, "LEECH", SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_INT1, SCR_ARG_WORD3),
    SCR_ROW(17, COM_ORIENT, "ORIENT", SCR_ARG_WORD1),
    SCR_ROW(18, COM_ONE, "ONE", 0),
    SCR_ROW(19, COM_OBJ, "OBJ", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(21, COM_DEBUG, "PLR", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(22, COM_PUP, "PUP", SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3),
    SCR_ROW(23, COM_ROU, "ROU", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(24, COM_RGB, "RGB", SCR_ARG_WORD1, SCR_ARG_INT1, SCR_ARG_INT2, SCR_ARG_INT3, SCR_ARG_INT4),
    SCR_ROW(25, COM_RETURN, "RETURN", 0),
    SCR_ROW(26, COM_SET, "SET", SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_CHAR1),
    SCR_ROW(27, COM_SLEEP, "SLEEP", SCR_ARG_INT1),
    SCR_ROW(28, COM_SCALE, "SCALE", SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2),
    SCR_ROW(29, COM_SND, "SND", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(30, COM_SOUND, "SOUND", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(31, COM_SWAY, "SWAY", SCR_ARG_CHAR1, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2),
    SCR_ROW(32, COM_SCENE, "SCENE", SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_FLOAT1),
    SCR_ROW(33, COM_TRANSANIM, "TRANSANIM", SCR_ARG_WORD1, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3),
    SCR_ROW(34, COM_TRANS, "TRANS", SCR_ARG_WORD1, SCR_ARG_WORD2),
    SCR_ROW(36, COM_WAIT, "WAIT", SCR_ARG_FLOAT1),
    SCR_ROW(37, COM_WALK, "WALK", SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3,
            SCR_ARG_FLOAT4),
    SCR_ROW(0, COM_NULL, nullptr, 0),
};

#undef SCR_ROW

static int32_t scrLetterRow[26];   // first row of each letter A..Z, -1 for none

// Stores the keyword lengths as well as the letter index. Until this has run every length is 0,
// and SCR_FindCommand matches nothing.
static void SCR_IndexCommands() {
  for (int32_t& row : scrLetterRow) row = -1;
  for (int32_t i = 0; SCR_Commands[i].keyword; i++) {
    ScriptCommand& c = SCR_Commands[i];
    c.length = (uint8_t)strlen(c.keyword);
    const int letter = c.keyword[0] - 'A';
    if (letter >= 0 && letter < 26 && scrLetterRow[letter] < 0) scrLetterRow[letter] = i;
  }
}

/*---------------------------------------------------------------------------*/
// Reports

static constexpr int32_t SCR_REPORTS = 256;
static uint32_t scrReported[SCR_REPORTS];
static int32_t  scrReportCount;

// Remembers a 32-bit FNV-1a hash of the formatted text rather than the text itself. The text is
// cut to 255 characters first, so two reports that differ only after that count as one.
void SCR_Report(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  uint32_t hash = 2166136261u;
  for (const char* p = text; *p; p++) hash = (hash ^ (uint8_t)*p) * 16777619u;
  for (int32_t i = 0; i < scrReportCount; i++)
    if (scrReported[i] == hash) return;
  // Once 256 hashes are stored, a new text is still logged but no longer remembered, so from then
  // on it is written each time it comes up.
  if (scrReportCount < SCR_REPORTS) scrReported[scrReportCount++] = hash;
  LOG_Write("%s", text);
}

void SCR_ForgetReports() { scrReportCount = 0; }

/*---------------------------------------------------------------------------*/
// Life cycle

static void SCR_FreeAll() {
  // No caller is woken here, unlike in SCR_FreeRoutine: the records that might be waiting are
  // freed in the same loop.
  for (ScriptRoutine& r : SCR_Routines) {
    r.inUse = 0;
    r.owner = r.object = nullptr;
    r.caller = nullptr;
  }
  SCR_Current = nullptr;
  SCR_LastStarted = nullptr;
}

// Frame events of puppet animations run as inline texts of their object.
static void SCR_RunEvent(const char* text, Object* obj) {
  Object* was = OBJ_Current;
  // SCR_RunInline takes its object from OBJ_Current, so the animation's object has to be in place
  // before the call.
  OBJ_Current = obj;
  SCR_RunInline(text);
  OBJ_Current = was;
}

void SCR_Init() {
  PUP_SetEventRunner(SCR_RunEvent);
  SCR_FreeAll();
  SCR_IndexCommands();
  SCR_EventCount = 0;
  SCR_ClearNames();
  for (float& t : SCR_Timers) t = 0.0f;
  scrInline = false;
}

// Event registrations stay in the table; they go when SCR_StopAllRoutines runs for their object,
// or at SCR_Init.
void SCR_ClearRoutines() {
  SCR_FreeAll();
  SCR_ClearNames();
}

/*---------------------------------------------------------------------------*/
// Starting

static void SCR_Prepare(ScriptRoutine* r, const char* text, const char* name, Object* obj) {
  // Each field is set anew because the record may still hold values of the routine that used it
  // before, such as a half-finished fade or a link to a scene.
  r->waitSeconds = 0.0f;
  r->position = r->start = text;
  r->inUse = 1;
  r->paused = 0;
  r->owner = r->object = obj;
  memset(r->name, 0, sizeof r->name);
  // A name of 32 or more characters is dropped whole, not cut. Such a routine runs, but cannot be
  // found or stopped by its name.
  if (name && strlen(name) < sizeof r->name) strcpy(r->name, name);
  r->depth = 0;
  r->caller = nullptr;
  r->sleepFrames = 0;
  r->scene = 0;
  r->track = 0;
  r->state = SCR_STATE_RUN;
  r->pending = SCR_STATE_RUN;
  r->colourTarget[0] = r->colourTarget[1] = r->colourTarget[2] = 0;
  r->colourStep = 0;
  r->scaleTarget = r->scaleStep = 0.0f;
}

// Fills the record but runs no statement. Started from a routine in record 5, a new one in record
// 7 is still reached in this frame's pass, while one in record 3 first runs in the next frame.
ScriptRoutine* SCR_StartRoutine(const char* text, const char* name, Object* obj) {
  // Cleared before the checks, so that a failed start cannot leave an earlier routine to be taken
  // for the new one.
  SCR_LastStarted = nullptr;
  if (!text) return nullptr;
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    ScriptRoutine* r = &SCR_Routines[i];
    if (r->inUse) continue;
    SCR_Prepare(r, text, name, obj);
    SCR_LastStarted = r;
    return r;
  }
  LOG_Fatal("Out of Script Routines : %s", name ? name : "");
  return nullptr;
}

ScriptRoutine* SCR_StartNamedRoutine(const char* name, Object* obj, const char* text) {
  if (!obj) obj = OBJ_Current;
  if (!text) text = obj ? obj->scriptText : nullptr;
  if (!text || !name) {
    SCR_LastStarted = nullptr;
    return nullptr;
  }
  char word[SCR_NAME_SIZE];
  // Goes from one '#' to the next and reads the word after it; sections other than ROUTINE are
  // passed over. The first section with a matching name wins, and the routine starts right after
  // that name.
  for (const char* p = text; (p = strchr(p, '#')) != nullptr;) {
    p = SCR_ReadWord(p + 1, word, sizeof word, false);
    if (!SCR_SameName(word, "ROUTINE")) continue;
    p = SCR_ReadWord(p, word, sizeof word, false);
    if (SCR_SameName(word, name)) return SCR_StartRoutine(p, name, obj);
  }
  SCR_LastStarted = nullptr;
  return nullptr;
}

/*---------------------------------------------------------------------------*/
// Ending

void SCR_Yield() { scrYield = true; }

// Only sets flags. SCR_RunStatements frees the record after the handler has returned, so the
// handler can still use SCR_Current.
void SCR_EndRoutine() {
  scrYield = true;
  scrEnd = true;
}

void SCR_FreeRoutine(ScriptRoutine* r) {
  if (!r) return;
  // Only a caller in the call state is woken. One that is in another wait, such as a sleep or a
  // fade, keeps it.
  if (r->caller && r->caller->state == SCR_STATE_CALL) r->caller->state = SCR_STATE_RUN;
  r->inUse = 0;
  r->owner = nullptr;
  r->caller = nullptr;
  // A record that is used again must not wake routines that waited on its
  // previous routine.
  for (ScriptRoutine& other : SCR_Routines)
    if (other.caller == r) other.caller = nullptr;
  // The record may be the one whose statements are running now. The flags stop that loop and keep
  // it from writing a position into a record that is already free and may have been given to a new
  // routine.
  if (r == SCR_Current) {
    scrCurrentFreed = true;
    scrYield = scrEnd = true;
  }
}

// Follows the caller links upward: if A waits on B and B on C, the depth of C is 2. The limit of
// SCR_ROUTINES ends the walk even if the links formed a ring.
int32_t SCR_CallDepth(const ScriptRoutine* r) {
  int32_t depth = 0;
  for (; r && r->caller && depth < SCR_ROUTINES; r = r->caller) depth++;
  return depth;
}

/*---------------------------------------------------------------------------*/
// Statements

const ScriptCommand* SCR_FindCommand(const char* keyword) {
  if (!keyword || keyword[0] < 'A' || keyword[0] > 'Z') return nullptr;
  const int32_t first = scrLetterRow[keyword[0] - 'A'];
  if (first < 0) return nullptr;
  const size_t length = strlen(keyword);
  // Searches from the letter's first row to the end of the table, not just to the end of the
  // letter's group, so the grouping saves time but is not needed for a correct result. Comparing
  // lengths first spares most of the name comparisons.
  for (int32_t i = first; SCR_Commands[i].keyword; i++) {
    const ScriptCommand& c = SCR_Commands[i];
    if (c.length == length && SCR_SameName(c.keyword, keyword)) return &c;
  }
  return nullptr;
}

const char* SCR_LookupCommand(const char* keyword, const char* p, const ScriptCommand** row) {
  const ScriptCommand* c = SCR_FindCommand(keyword);
  if (row) *row = c;
  // A command without arguments leaves the position right after its keyword; the text that follows
  // is not searched for a '('.
  if (!c || !c->codes[0]) return p;
  const char* q = p;
  while (*q && *q != '(' && *q != '\n' && *q != '\r') q++;
  if (*q == '(') {
    for (int32_t i = 0; i < SCR_ROW_CODES && c->codes[i]; i++) q = SCR_ParseArg(c->codes[i], q);
    return q;
  }
  // With no '(' on the line the arguments are reset, so the handler does not work with those of an
  // earlier statement. The position moves to the end of the line.
  for (int32_t i = 0; i < SCR_ROW_CODES && c->codes[i]; i++) SCR_ResetArg(c->codes[i]);
  return q;
}

const char* SCR_ExecuteStatement(const char* p) {
  const char* q = SCR_ReadWord(p, scrKeyword, sizeof scrKeyword, false);
  const ScriptCommand* row = nullptr;
  q = SCR_LookupCommand(scrKeyword, q, &row);
  if (!row) {
    // An unknown word swallows the word after it (and its arguments when
    // that is a command), and nothing runs.
    SCR_Report("Unknown script command : %s", scrKeyword);
    q = SCR_ReadWord(q, scrKeyword, sizeof scrKeyword, false);
    return SCR_LookupCommand(scrKeyword, q, nullptr);
  }
  // Set before the handler runs and read again after it, because a jump or a skip in the handler
  // replaces it.
  SCR_NextPosition = q;
  row->handler();
  return SCR_NextPosition;
}

const char* SCR_SkipStatement(const char* p) {
  p = SCR_SkipSpace(p);
  if (*p == '{') {
    ScriptRoutine* r = SCR_Current;
    int32_t local = 0;
    int32_t& depth = r ? r->depth : local;
    // The block ends when the depth is back at its value on entry. Entered at depth 1, "{ A { B }
    // }" counts 2, 3, 2, 1 and returns after the last brace, with the routine's depth unchanged.
    const int32_t was = depth;
    for (; *p; p++) {
      if (*p == '{') {
        depth++;
      } else if (*p == '}') {
        depth--;
        if (depth <= was) return p + 1;
      }
    }
    // The text ended inside the block. The depth is put back, so the unclosed braces do not count
    // for the routine.
    depth = was;
    return p;
  }
  // The end of a block or a section is not a statement to skip.
  if (*p == 0 || *p == '}' || *p == '#') return p;
  // Skipping parses the arguments just as running does and so overwrites the parsed values. A
  // handler that skips must have read its own arguments before.
  const char* q = SCR_ReadWord(p, scrKeyword, sizeof scrKeyword, false);
  return SCR_LookupCommand(scrKeyword, q, nullptr);
}

const char* SCR_FindLabel(const char* name) {
  ScriptRoutine* r = SCR_Current;
  if (!r) return nullptr;
  const char* target = SCR_FindLabelIn(r->start, name);
  // The braces between the routine's start and the label, so that a jump
  // out of a block (or back to the start) keeps the routine's end where it is.
  r->depth = SCR_BlockDepth(r->start, target);
  return target;
}

/*---------------------------------------------------------------------------*/
// Stepping

static void SCR_RunStatements(ScriptRoutine* r) {
  // Flags left by the previous routine would end this one after its first step.
  scrYield = scrEnd = scrCurrentFreed = false;
  const char* p = r->position;
  int32_t count = 0;
  for (;;) {
    p = SCR_SkipSpace(p);
    if (*p == 0 || *p == '#') {
      // The end of the text, or of the routine's section.
      scrEnd = true;
    } else if (*p == '{') {
      p++;
      r->depth++;
    } else if (*p == '}') {
      p++;
      r->depth--;
      // The brace that closes the outermost block ends the routine, even if more text follows: "{
      // A { B } C }" counts 1, 2, 1, 0 and ends after C. A text without an outer brace runs on to
      // the next '#' or the end of the text.
      if (r->depth <= 0) scrEnd = true;
    } else if (++count > SCR_MAX_STATEMENTS) {
      SCR_Report("Script routine \"%s\" ran %d statements without waiting and is stopped", r->name,
                 (int)SCR_MAX_STATEMENTS);
      scrEnd = true;
    } else {
      p = SCR_ExecuteStatement(p);
    }
    if (scrYield || scrEnd) break;
  }
  if (scrCurrentFreed) return;   // stopped by one of its own statements
  // Kept for the next frame: a statement that yields is already behind this position and is not
  // run a second time.
  r->position = p;
  if (scrEnd) SCR_FreeRoutine(r);
}

// Looks for a record in use that names r as its caller. Without this check, a routine that entered
// the call state after its callee had ended would wait for ever, since nothing would be left to
// wake it.
static bool SCR_CalleeAlive(const ScriptRoutine* r) {
  for (const ScriptRoutine& other : SCR_Routines)
    if (other.inUse && other.caller == r) return true;
  return false;
}

// One step of a fade toward a target byte.
static uint8_t SCR_StepByte(uint8_t value, int32_t target, int32_t step) {
  // A step of 0 or less jumps to the target, as the fade would otherwise never end. The sums below
  // are done in int and held at the target: 250 toward 255 by 10 gives 255 and does not wrap
  // round.
  if (step <= 0) return (uint8_t)target;
  if (value > target) return (uint8_t)(value - step > target ? value - step : target);
  if (value < target) return (uint8_t)(value + step < target ? value + step : target);
  return value;
}

void SCR_StepRoutine() {
  ScriptRoutine* r = SCR_Current;
  if (!r) return;
  Object* obj = r->object;
  // One case runs per frame. A wait that ends here only sets the run state, and the next statement
  // runs in the following frame.
  switch (r->state) {
    case SCR_STATE_RUN:
      SCR_RunStatements(r);
      break;
    case SCR_STATE_WALK:
      if (!obj) {
        r->state = SCR_STATE_RUN;
      } else {
        Object* was = OBJ_Current;
        // WALK_Find takes no argument, so the walking object is made current for the call.
        OBJ_Current = obj;
        if (!WALK_Find()) r->state = SCR_STATE_RUN;
        OBJ_Current = was;
      }
      break;
    case SCR_STATE_ANIM:
      // Without an object or puppet there is no animation to wait for.
      if (!obj || !obj->puppet || obj->puppet->finished) r->state = SCR_STATE_RUN;
      break;
    case SCR_STATE_SCENE:
      if (!SCENE_IsObjectInScene(obj)) r->state = SCR_STATE_RUN;
      break;
    case SCR_STATE_CALL:
      // Also when what it waited for ended before the wait began.
      if (!SCR_CalleeAlive(r)) r->state = SCR_STATE_RUN;
      break;
    case SCR_STATE_SLEEP:
      // With sleepFrames at 1 the first step here brings it to 0 and sets the run state; the
      // statements go on one frame later.
      if (--r->sleepFrames <= 0) {
        r->sleepFrames = 0;
        r->state = SCR_STATE_RUN;
      }
      break;
    case SCR_STATE_WAIT:
      r->waitSeconds -= FrameTimer.scaledFrameSeconds;
      // The test is strict, so a wait that comes to exactly 0 lasts one more frame. Time beyond
      // the end is dropped, not carried into the next wait.
      if (r->waitSeconds < 0.0f) {
        r->waitSeconds = 0.0f;
        r->state = SCR_STATE_RUN;
      }
      break;
    case SCR_STATE_COLOUR: {
      if (!obj) {
        r->state = SCR_STATE_RUN;
        break;
      }
      Colour& c = obj->colour;
      c.r = SCR_StepByte(c.r, r->colourTarget[0], r->colourStep);
      c.g = SCR_StepByte(c.g, r->colourTarget[1], r->colourStep);
      c.b = SCR_StepByte(c.b, r->colourTarget[2], r->colourStep);
      // The three channels share one step but may have different distances to go. The fade ends
      // when the last of them has arrived.
      if (c.r == r->colourTarget[0] && c.g == r->colourTarget[1] && c.b == r->colourTarget[2])
        r->state = SCR_STATE_RUN;
      break;
    }
    case SCR_STATE_SCALE: {
      if (!obj) {
        r->state = SCR_STATE_RUN;
        break;
      }
      Vector& s = obj->transform.scale;
      if (r->scaleStep <= 0.0f) {
        // No step would ever reach the target.
        s.x = r->scaleTarget;
        r->state = SCR_STATE_RUN;
      } else if (r->scaleTarget > s.x) {
        s.x = s.x + r->scaleStep;
        if (s.x > r->scaleTarget) {
          s.x = r->scaleTarget;
          r->state = SCR_STATE_RUN;
        }
      } else {
        // Also taken when the scale already equals the target. From 1 to 2 by 0.5 the frames give
        // 1.5, then 2, then 1.5, which is below the target and is set back to 2, and the state
        // ends there. The dip is corrected before the case is left.
        s.x = s.x - r->scaleStep;
        if (s.x < r->scaleTarget) {
          s.x = r->scaleTarget;
          r->state = SCR_STATE_RUN;
        }
      }
      // The fade works on x alone, and y and z take its value, so an object with unequal scales
      // becomes uniform at the first step.
      s.y = s.z = s.x;
      TRANSFORM_Invalidate(obj->transform);
      break;
    }
    default:
      break;   // 5, 6 and unknown states wait for ever
  }
}

void SCR_UpdateAll() {
  // The script timers run on the scaled frame time, the same clock as the WAIT state, and advance
  // before any routine is stepped.
  for (float& t : SCR_Timers) t += FrameTimer.scaledFrameSeconds;
  Object* was = OBJ_Current;
  // Record order matters: a caller woken by a routine in a lower record goes on in this same
  // frame, one in a lower record than its callee in the next. Record 0 is left out because
  // SCR_RunInline runs it at once.
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    ScriptRoutine* r = &SCR_Routines[i];
    if (!r->inUse || r->paused) continue;
    SCR_Current = r;
    OBJ_Current = r->object;
    // The test looks at the object acted on, not the owner. Freeing the record here still wakes a
    // caller that waits on it.
    if (r->object && r->object->state == OBJ_STATE_DYING) {
      SCR_FreeRoutine(r);
      continue;
    }
    SCR_StepRoutine();
  }
  SCR_Current = nullptr;
  OBJ_Current = was;
}

// Works in record 0, of which there is one, so an inline text started by another inline text is
// refused. It may be called while a routine's statement is running, and therefore keeps the
// interpreter's shared state aside and puts it back.
int32_t SCR_RunInline(const char* text) {
  if (!text) return 0;
  if (scrInline) {
    SCR_Report("Inline script text run from inside another is passed over");
    return 0;
  }
  ScriptRoutine* was = SCR_Current;
  Object* wasObject = OBJ_Current;
  const char* wasNext = SCR_NextPosition;
  const bool wasYield = scrYield, wasEnd = scrEnd, wasFreed = scrCurrentFreed;
  ScriptRoutine* r = &SCR_Routines[0];
  SCR_Prepare(r, text, nullptr, OBJ_Current);
  // SCR_Prepare has marked the record as used; clearing the mark also keeps it out of
  // SCR_CalleeAlive.
  r->inUse = 0;   // never stepped by the frame loop
  scrInline = true;
  SCR_Current = r;
  SCR_RunStatements(r);
  r->inUse = 0;
  scrInline = false;
  SCR_Current = was;
  OBJ_Current = wasObject;
  SCR_NextPosition = wasNext;
  scrYield = wasYield;
  scrEnd = wasEnd;
  scrCurrentFreed = wasFreed;
  return 0;
}

/*---------------------------------------------------------------------------*/
// Routines of objects

bool SCR_IsRoutineRunning(const char* name, const ScriptRoutine* except) {
  // Compares the owner, not the object acted on, so a routine that has turned to another object
  // still counts for the one whose script it is.
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    const ScriptRoutine& r = SCR_Routines[i];
    if (r.inUse && &r != except && r.owner == OBJ_Current && SCR_SameName(r.name, name)) return true;
  }
  return false;
}

// Changes the state and nothing else: the counters of the broken-off wait keep their values, and
// the routine goes on at its stored position.
void SCR_WakeRoutines(Object* obj, int32_t state) {
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    ScriptRoutine& r = SCR_Routines[i];
    if (r.inUse && r.owner == obj && r.state == state) r.state = SCR_STATE_RUN;
  }
}

void SCR_StopRoutines(Object* obj, const char* name) {
  for (int32_t i = 1; i < SCR_ROUTINES; i++) {
    ScriptRoutine* r = &SCR_Routines[i];
    if (r->inUse && r->owner == obj && (!name || SCR_SameName(r->name, name))) SCR_FreeRoutine(r);
  }
  SCR_RemoveNames(obj);
}

static void SCR_DropEvents(Object* obj) {
  // Closes the gaps in place and keeps the order of the remaining events, which is the order
  // SCR_FireEvent starts them in.
  int32_t kept = 0;
  for (int32_t i = 0; i < SCR_EventCount; i++)
    if (SCR_Events[i].owner != obj) SCR_Events[kept++] = SCR_Events[i];
  SCR_EventCount = kept;
}

void SCR_StopAllRoutines(Object* obj) {
  if (!obj) return;
  // Comes before the loop over the objects below. Freeing clears the owner, so for these records
  // that loop sets the object to null, while a routine of another owner gets its own object back.
  SCR_StopRoutines(obj, nullptr);
  SCR_DropEvents(obj);
  SCENE_ForgetObject(obj);
  for (ScriptRoutine& r : SCR_Routines)
    if (r.object == obj) r.object = r.owner;
}

/*---------------------------------------------------------------------------*/
// Events

void SCR_RegisterEvents(Object* obj) {
  if (!obj || !obj->scriptText) return;
  char word[SCR_NAME_SIZE];
  for (const char* p = obj->scriptText; (p = strchr(p, '#')) != nullptr;) {
    p = SCR_ReadWord(p + 1, word, sizeof word, false);
    // Must be upper case, unlike ROUTINE, which SCR_StartNamedRoutine accepts in any case.
    if (strcmp(word, "EVENT") != 0) continue;
    p = SCR_ReadWord(p, word, sizeof word, false);
    // The field holds 31 characters and the ending zero. A longer name is refused rather than cut,
    // so the strcpy below always fits.
    if (strlen(word) >= (size_t)SCR_NAME_FIELD || !word[0]) {
      SCR_Report("Script event name \"%.40s\" is empty or longer than %d characters", word, (int)SCR_NAME_FIELD - 1);
      continue;
    }
    if (SCR_EventCount >= SCR_EVENTS) {
      SCR_Report("Out of script events : %s", word);
      continue;
    }
    ScriptEvent& e = SCR_Events[SCR_EventCount++];
    strcpy(e.name, word);
    e.text = p;
    e.owner = obj;
  }
}

// Names are compared with their case. The routines are only started here and run when
// SCR_UpdateAll reaches their records, so no script statement can change the event table during
// the loop. An object that registered the name twice gets two routines.
void SCR_FireEvent(const char* name) {
  if (!name) return;
  Object* was = OBJ_Current;
  for (int32_t i = 0; i < SCR_EventCount; i++) {
    const ScriptEvent& e = SCR_Events[i];
    if (strcmp(e.name, name) != 0 || !e.owner || e.owner->state == OBJ_STATE_DYING) continue;
    OBJ_Current = e.owner;
    SCR_StartRoutine(e.text, e.name, e.owner);
  }
  OBJ_Current = was;
}

/*---------------------------------------------------------------------------*/
// Conditions and names

bool SCR_CompareFloat(float a, float b, int32_t op) {
  // Gives the opposite of the comparison: 3 LESS 5 returns false, and the IF runs its body.
  // Written as negations, so that with a NaN the ordered comparisons and EQUAL count as not
  // holding.
  switch (op) {
    case SCR_OP_EQUAL: return !(a == b);
    case SCR_OP_NOT_EQUAL: return !(a != b);
    case SCR_OP_LESS: return !(a < b);
    case SCR_OP_LESS_EQUAL: return !(a <= b);
    case SCR_OP_GREATER: return !(a > b);
    case SCR_OP_GREATER_EQUAL: return !(a >= b);
    default: return true;
  }
}

// A name as the table keeps it: its first 31 characters.
static bool SCR_NameMatches(const char* stored, const char* name) {
  // The name asked for is cut as SCR_AddName cuts the stored one, so a name of 40 characters still
  // finds its entry. Two names that agree in their first 31 characters are the same here.
  size_t n = strlen(name);
  if (n > (size_t)SCR_NAME_FIELD - 1) n = SCR_NAME_FIELD - 1;
  return strlen(stored) == n && strncmp(stored, name, n) == 0;
}

// A name already in the table is added again, not replaced; SCR_FindName then gives the entry that
// comes first.
void SCR_AddName(Object* obj, const char* name) {
  if (!name || SCR_NameCount >= SCR_NAMES) return;
  NamedObject& n = SCR_Names[SCR_NameCount++];
  n.object = obj;
  memset(n.name, 0, sizeof n.name);
  strncpy(n.name, name, sizeof n.name - 1);
}

Object* SCR_FindName(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < SCR_NameCount; i++)
    if (SCR_NameMatches(SCR_Names[i].name, name)) return SCR_Names[i].object;
  return nullptr;
}

void SCR_RemoveNames(Object* obj) {
  for (int32_t i = 0; i < SCR_NameCount;) {
    // The last entry fills the gap and i stays where it is, so the moved entry is checked too.
    // This changes the order, and with it which of several equal names is found first.
    if (SCR_Names[i].object == obj) SCR_Names[i] = SCR_Names[--SCR_NameCount];
    else i++;
  }
}

void SCR_ClearNames() { SCR_NameCount = 0; }
