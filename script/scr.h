// The routine interpreter: the table of routine records that objects'
// scripts run, started by name or at a text position and stepped once a
// frame until a statement yields; the waiting states long actions put a
// routine in; the command table that maps keywords to their handlers; the
// #EVENT registry, the named objects and the script timers. Routines are
// not coroutines: a routine's whole state is its record, so a statement
// that yields only ends this frame's run of its statements.
#pragma once
#include <cstdint>

#include "script/scrtext.h"

struct Object;

constexpr int32_t SCR_ROUTINES = 512;          // record 0 runs inline texts; 1..511 routines
constexpr int32_t SCR_EVENTS = 100;
constexpr int32_t SCR_NAMES = 32;
constexpr int32_t SCR_TIMERS = 10;
constexpr int32_t SCR_NAME_FIELD = 32;         // names of routines, events and objects keep 31
constexpr int32_t SCR_KEYWORD_SIZE = 256;
constexpr int32_t SCR_ROW_CODES = 15;
// A routine that runs this many statements in one frame without waiting
// is stopped: a script must not hang the frame.
constexpr int32_t SCR_MAX_STATEMENTS = 10000;
// Routines waiting on routines they started (calls and starts) nest at
// most this deep; a deeper call is refused, so recursion cannot take every record.
constexpr int32_t SCR_MAX_CALL_DEPTH = 64;

// What a routine does in a frame.
enum : int32_t {
  SCR_STATE_RUN = 0,       // statements run until one yields or the routine ends
  SCR_STATE_WALK = 1,      // until its object walks no more
  SCR_STATE_ANIM = 2,      // until its object's animation has finished
  SCR_STATE_SCENE = 3,     // until its object owns no playing scene
  SCR_STATE_CALL = 4,      // until the routines it started have ended
  SCR_STATE_SLEEP = 7,     // a number of frames
  SCR_STATE_WAIT = 8,      // a time on the game clock
  SCR_STATE_COLOUR = 9,    // the colour fade
  SCR_STATE_SCALE = 10,    // the scale fade
};

struct ScriptRoutine {
  int32_t        inUse;
  char           name[SCR_NAME_FIELD];   // empty when the name given was too long
  Object*        owner;                  // whose script it belongs to
  Object*        object;                 // what its statements act on (OBJ changes it)
  int32_t        scene;                  // the playing scene that started it (its serial), 0 for none
  int32_t        track;
  uint8_t        paused;                 // never set: a paused routine is not stepped
  const char*    position;               // where the next statement begins
  const char*    start;                  // where it began; labels are searched from here
  int32_t        depth;                  // braces opened and not closed
  int32_t        sleepFrames;
  int32_t        state;                  // SCR_STATE_*
  int32_t        pending;                // the state a WAIT of 0 seconds takes
  int32_t        colourTarget[3];        // red, green, blue
  int32_t        colourStep;
  float          scaleTarget;
  float          scaleStep;
  float          waitSeconds;
  ScriptRoutine* caller;                 // waits for this one to end, or none
};

typedef void (*ScriptHandler)();

struct ScriptCommand {
  int32_t       id;
  ScriptHandler handler;
  const char*   keyword;                 // none in the terminator row
  uint8_t       codes[SCR_ROW_CODES];    // argument type codes, ending at the first 0
  uint8_t       length;                  // of the keyword, stored at start-up
};

struct ScriptEvent {
  char        name[SCR_NAME_FIELD];
  const char* text;                      // just after the event's name
  Object*     owner;
};

struct NamedObject {
  Object* object;
  char    name[SCR_NAME_FIELD];
};

extern ScriptRoutine  SCR_Routines[SCR_ROUTINES];
extern ScriptCommand  SCR_Commands[];
extern ScriptEvent    SCR_Events[SCR_EVENTS];
extern int32_t        SCR_EventCount;
extern NamedObject    SCR_Names[SCR_NAMES];
extern int32_t        SCR_NameCount;
extern float          SCR_Timers[SCR_TIMERS];

extern ScriptRoutine* SCR_Current;       // the record being stepped
extern ScriptRoutine* SCR_LastStarted;   // none when the last start failed
// The position after the running statement; a handler may move it (jumps, skips).
extern const char*    SCR_NextPosition;

/*---- life cycle ----*/

void SCR_Init();            // start-up: records free, keyword index, events and names emptied
void SCR_ClearRoutines();   // level end: records free, names emptied

/*---- starting and running ----*/

// The first free record of 1..511 started at the text for the object; none
// (and a log entry) when all are in use.
ScriptRoutine* SCR_StartRoutine(const char* text, const char* name, Object* obj);
// The "#ROUTINE name" of the text (none: the object's script; object none:
// the current object), started; none when absent or no record is free.
ScriptRoutine* SCR_StartNamedRoutine(const char* name, Object* obj = nullptr, const char* text = nullptr);
void           SCR_UpdateAll();       // one frame of every routine, in record order
void           SCR_StepRoutine();     // one frame of the current routine by its state
// Runs the text at once for the current object, up to its end, its outer
// '}' or the first statement that yields; what follows a yield never runs.
int32_t        SCR_RunInline(const char* text);

/*---- statements ----*/

// Finds the keyword's row (first letter upper case, the rest any case) and
// parses its arguments when a '(' follows on the same line; gives the
// position after them. The row, or none.
const char*          SCR_LookupCommand(const char* keyword, const char* p, const ScriptCommand** row);
const char*          SCR_ExecuteStatement(const char* p);
// Past the next statement or block without running it. A block's closing
// '}' and the end of a section are never skipped over.
const char*          SCR_SkipStatement(const char* p);
const ScriptCommand* SCR_FindCommand(const char* keyword);

void SCR_Yield();            // ends this frame's statements of the current routine
void SCR_EndRoutine();       // marks the current routine ended
void SCR_FreeRoutine(ScriptRoutine* r);   // a caller waiting on it runs on
// The label in the current routine's text (its start when missing); the
// routine's block depth becomes the nesting at the label.
const char* SCR_FindLabel(const char* name);

/*---- routines of objects ----*/

// Whether another routine of the current object than except has that name (any case).
bool SCR_IsRoutineRunning(const char* name, const ScriptRoutine* except);
void SCR_WakeRoutines(Object* obj, int32_t state);   // the object's routines in that state run on
// Frees the object's routines (of that name, any case; none: all), waking
// their callers, then removes the names the object registered.
void SCR_StopRoutines(Object* obj, const char* name);
// An object is destroyed: its routines, names and events go, and routines
// of others that worked on it go back to their owners.
void SCR_StopAllRoutines(Object* obj);

// The depth of the chain of routines that wait on r.
int32_t SCR_CallDepth(const ScriptRoutine* r);

/*---- events ----*/

void SCR_RegisterEvents(Object* obj);    // every "#EVENT name" of the object's script
void SCR_FireEvent(const char* name);    // a routine for every registration of that name

/*---- conditions ----*/

enum : int32_t {
  SCR_OP_EQUAL = 0, SCR_OP_NOT_EQUAL = 1, SCR_OP_LESS = 2, SCR_OP_LESS_EQUAL = 3,
  SCR_OP_GREATER = 4, SCR_OP_GREATER_EQUAL = 5,
};
// True when "a op b" does NOT hold (an IF skips on true); any other code gives true.
bool SCR_CompareFloat(float a, float b, int32_t op);

/*---- named objects ----*/

void    SCR_AddName(Object* obj, const char* name);   // nothing when 32 are named
Object* SCR_FindName(const char* name);               // exact; none when absent
void    SCR_RemoveNames(Object* obj);
void    SCR_ClearNames();

/*---- reports ----*/

// Logs a script problem once per distinct text (a looping routine would
// otherwise fill the log).
void SCR_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SCR_ForgetReports();   // tests only: every report may be written again
