// Disco light groups: rings of small light objects whose colours follow
// patterns from a table (a chase, a blink of one colour over all lights,
// darkness). The room's platform makes the ring and the rules choose its
// patterns; the world update ends with DISCO_Update.
#pragma once
#include <cstdint>

struct Object;

constexpr int32_t DISCO_MAX_GROUPS = 10;
// A group holds every light of the platform's ring: 64, the one count the
// ring and the groups share (a ring asked for more gets this many).
constexpr int32_t DISCO_MAX_LIGHTS = 64;
constexpr int32_t DISCO_MAX_STEPS = 64;
constexpr int32_t DISCO_END_STEP = 7;     // ends a pattern's step list
constexpr int32_t DISCO_TABLE_END = 13;   // id of the row that ends the table

// Colour indices a light shows (its first integer variable).
enum : int32_t {
  DISCO_OFF = 0, DISCO_WHITE = 1, DISCO_RED = 2, DISCO_GREEN = 3, DISCO_BLUE = 4, DISCO_PURPLE = 5,
  DISCO_YELLOW = 6,
};
enum : int32_t { DISCO_KIND_TIMED = 0, DISCO_KIND_SINE = 1, DISCO_KIND_RANDOM = 2 };
enum : int32_t { DISCO_MODE_CHASE = 0, DISCO_MODE_ALL = 1 };

struct DiscoGroup {
  uint8_t active;
  int32_t pattern;      // 0 none
  float   timer;        // seconds since the pattern started
  int32_t step;
  int32_t lightCount;
  Object* lights[DISCO_MAX_LIGHTS];   // a destroyed light leaves none in its place
};

struct DiscoPattern {
  int32_t id;
  int32_t kind;         // DISCO_KIND_*
  int32_t mode;         // DISCO_MODE_*
  float   period;       // seconds a step
  int32_t steps[DISCO_MAX_STEPS];   // colour indices, ended by DISCO_END_STEP
  float   duration;     // seconds, 0 endless
  int32_t next;         // taken when the duration has run out
  int32_t stepCount;    // counted at every level start
};

extern DiscoGroup   DiscoGroups[DISCO_MAX_GROUPS];
extern int32_t      DiscoGroupCount;   // slots in use so far
extern DiscoPattern DiscoPatterns[];   // ended by the row of id DISCO_TABLE_END

void          DISCO_Reset();         // level start: step counts recounted, no groups, no ring
void          DISCO_ClearGroups();   // level end: no groups, no ring
void          DISCO_CountSteps();
int32_t       DISCO_AllocGroup();    // a slot index, -1 when ten are in use
void          DISCO_FreeGroup(int32_t group);   // kills its lights; -1 does nothing
// A group of n lights standing round the centre at the radius, each turned
// to its angle (inward: toward the centre), in area 1 and off; -1 when no
// slot is free.
int32_t       DISCO_MakeRing(int32_t count, float x, float y, float z, float radius, float scale, bool inward);
// A new id restarts the group's pattern (0 turns its lights off); the same
// id goes on. The group record, none for a group that is not in use.
DiscoGroup*   DISCO_SetPattern(int32_t group, int32_t pattern);
int32_t       DISCO_GetPattern(int32_t group);   // 0 for -1
DiscoPattern* DISCO_FindPattern(int32_t id);     // none when the table has no such row
void          DISCO_Process();                    // a light's process: its mesh follows its colour
void          DISCO_Update();                     // once a frame, last in the world update
// A destroyed object leaves the group it lit.
void          DISCO_ForgetObject(const Object* obj);
// The model of a colour index, none for 0 and other values.
const char*   DISCO_MeshName(int32_t colour);

/*---- the platform's ring, as the room and the rules drive it ----*/

// The group of the platform's ring (-1 none), kept by the one who made it.
void    DISCO_SetRingGroup(int32_t group);
int32_t DISCO_RingGroup();
// A match or the danger asks for a pattern: given to the ring when there is
// one and remembered; nothing without a ring.
void    DISCO_SetRingPattern(int32_t pattern);
int32_t DISCO_RememberedPattern();
void    DISCO_ForgetRememberedPattern();
// Colour index of a block type shown as the next drop: 1 red 2, 2 green 3,
// 3 blue 4, 4 purple 5, 5 yellow 6, anything else white.
int32_t DISCO_DropColour(int32_t blockType);
// Arcade play: pattern 2 chases a band of the next drop's colour round the
// ring, faster as the difficulty (0..1) rises, and the ring is given it.
void    DISCO_ShowNextDrop(int32_t blockType, float difficulty);
