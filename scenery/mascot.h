// The mascot, Tobbo: a wind-up toy that walks round the board on a circle,
// faces it, turns to new places now and then, blinks, twitches its ears,
// winds its key faster as the arcade gets harder, and reacts to play with
// body and head animations and voice lines. Its parts are one group made
// from the "TOBBO" level chunk, whose template names run the processes
// below (process table); a mood object comments on arcade play. The rules,
// the danger countdown and the HUD ask for reactions with MASCOT_React.
#pragma once
#include <cstdint>

struct Object;

/*---- reactions ----*/

constexpr int32_t MASCOT_REACTIONS = 24;

// Look modes of a reaction: where the head turns while it plays.
enum : int32_t { MASCOT_LOOK_BODY = 0, MASCOT_LOOK_BOARD = 1, MASCOT_LOOK_CAMERA = 2 };

// The reactions by what asks for them (the row index of the table).
enum : int32_t {
  MASCOT_REACT_IDLE = 0,
  MASCOT_REACT_MATCH3 = 1,          // a matched group of 3
  MASCOT_REACT_MATCH4 = 2,
  MASCOT_REACT_MATCH5 = 3,
  MASCOT_REACT_MATCH6 = 4,          // 6 or more
  MASCOT_REACT_CHAIN1 = 5,          // gem chains: 8 seconds left of a chain of 1 or 2
  MASCOT_REACT_CHAIN3 = 6,
  MASCOT_REACT_CHAIN4 = 7,
  MASCOT_REACT_CHAIN5 = 8,          // 5 or more
  MASCOT_REACT_OHOH = 9,            // danger, time up
  MASCOT_REACT_HURRY = 10,          // 5 seconds left; a crowded arcade board
  MASCOT_REACT_GETREADY = 11,       // the level's intro
  MASCOT_REACT_GO = 12,             // the start of play
  MASCOT_REACT_COUNT5 = 13,         // a gem chain's countdown: 5, 4, 3, 2 seconds left
  MASCOT_REACT_COUNT4 = 14,
  MASCOT_REACT_COUNT3 = 15,
  MASCOT_REACT_COUNT2 = 16,
  MASCOT_REACT_COUNT1 = 17,         // one second left with gems still to clear
  MASCOT_REACT_TRYBONUS = 18,       // a first chain on a board full of gems
  MASCOT_REACT_DOINGGREAT = 19,     // mood comments on an emptying arcade board
  MASCOT_REACT_DOINGAWESOME = 20,
  MASCOT_REACT_WHAT = 21,
  MASCOT_REACT_INCOMING = 22,       // an arcade wave
  MASCOT_REACT_OHWELL = 23,         // a chain's last second with few gems left
};

struct MascotReaction {
  int32_t     id;
  int32_t     priority;   // a current reaction is only replaced by one of at least its priority
  const char* bodyAnim;   // PAN_ name
  const char* headAnim;   // PAN_ name, none for no head animation
  int32_t     look;       // MASCOT_LOOK_*
  const char* voice;      // SND_ name, none for a silent reaction
};

extern const MascotReaction MascotReactions[MASCOT_REACTIONS];

/*---- state ----*/

struct MascotStateRec {
  Object* body = nullptr;     // the object of the body process (checked before use: it may be gone)
  int32_t current = 0;        // the reaction being played, 0 none
  int32_t pending = -1;       // asked for and not yet started, -1 none
  int32_t started = 0;        // set when a reaction starts; the head takes and clears it
  int32_t look = MASCOT_LOOK_BODY;
  uint8_t requested = 0;      // set by every accepted request; cleared only when the mood object starts
  uint8_t standing = 0;       // the body has stopped and faces the board
  float   heading = 0;        // turns 0..1: the body's place on its circle
  float   targetHeading = 0;
  float   idleTimer = 0;      // seconds since the last mood comment (negative after one)
};
extern MascotStateRec MascotState;

// The mascot walks round the board's middle at 0.75 of the room's walk
// radius and comments by the board's column count (scenery/room.h).

/*---- interface ----*/

// Makes the mascot for a level: the "TOBBO" group at the origin facing +y,
// and the mood object, both in the area. The room's set-piece step calls it
// outside the editor and the selection pages. False without the chunk (the
// mood object is then not made).
bool  MASCOT_Spawn(int32_t area);

// A reaction of lower priority than the current one is dropped; otherwise
// it becomes the pending reaction (replacing an earlier pending one) and
// the requested flag is set. Ids outside the table are ignored.
void  MASCOT_React(int32_t id);
// Plays a voice line, in language 0 only: some lines are skipped at random
// (GREAT 65 %, NICEONE 55 %, GOOD 50 %, FINE 40 %, AWESOME 30 %); the
// others play pitched up (next pitch 54000). Sample 0 plays nothing.
void  MASCOT_Say(int32_t sample);
void  MASCOT_SayNamed(const char* name);   // SND_Find, then MASCOT_Say

// a - b in turns, wrapped into -0.5..0.5.
float MASCOT_HeadingDelta(float a, float b);
// A new target heading more than a quarter turn away starts a walk (the
// standing flag is cleared); nearer ones are ignored.
void  MASCOT_SetHeading(float heading);
// From inside a process: above 0, waits out the seconds (scaled frame
// time); 0 or less, waits until the body stands. Every waited frame adds the
// smoothed frame seconds to the idle timer.
void  MASCOT_Wait(float seconds);
// Ends every part of the mascot: the objects of the body, head, eyes, key
// and ear processes and of TOBBODETAIL templates. The level's player
// object, which runs the same idle process as the details, is spared. At a
// level restart and at game over (the callers end the mood object by its
// process).
void  MASCOT_KillProcesses();

// The reaction a gem chain's countdown asks for at the whole seconds left,
// with the chain count, the live gems and the board's column count; -1 for
// none. MASCOT_ChainCue asks for it.
int32_t MASCOT_ChainReaction(int32_t secondsLeft, int32_t chainCount, int32_t gems, int32_t columns);
void    MASCOT_ChainCue(int32_t secondsLeft, int32_t chainCount, int32_t gems, int32_t columns);
// The mood object's arcade comment on the board (blocks B, columns N, stack
// height H, difficulty D, idle timer T): a reaction or -1. Draws from the
// random numbers where the choice is even.
int32_t MASCOT_MoodReaction(int32_t blocks, int32_t columns, int32_t height, float difficulty, float idle);

/*---- processes ----*/

void MASCOT_BodyProcess();    // TOBBOBODY
void MASCOT_HeadProcess();    // TOBBOHEAD
void MASCOT_EyesProcess();    // TOBBOEYES
void MASCOT_KeyProcess();     // TOBBOKEY
void MASCOT_EarProcess();     // TOBBOEAR
void MASCOT_MoodProcess();    // the mood object
