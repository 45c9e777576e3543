// The world modules' calls into modules that sit beside or above them and
// are not built yet (script text and routines, cut-scenes, the blocks, the
// HUD, the front end, the game flow) and the
// processes of the process table that belong to them.
// Each entry starts as the stand-in in worldhooks.cpp; the owning module's
// function goes there when that module exists (the game registers its level
// clear at start-up). Tests swap entries to record calls, and
// WORLD_ResetHooks puts the stand-ins back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/obj.h"

class LevelChunk;

/*---- data sections of a script text ----*/

constexpr int32_t SECTION_WORD_SIZE = 512;   // a word argument keeps 511 characters
constexpr int32_t SECTION_RAW_SIZE = 512;

// Argument type codes, as the script's readers number them.
enum : uint8_t {
  SECARG_END = 0,
  SECARG_WORD1 = 4, SECARG_WORD2 = 5, SECARG_WORD3 = 6,
  SECARG_INT1 = 10, SECARG_INT2 = 11, SECARG_INT3 = 12, SECARG_INT4 = 13,
  SECARG_FLOAT1 = 14, SECARG_FLOAT2 = 15, SECARG_FLOAT3 = 16, SECARG_FLOAT4 = 17,
  SECARG_RAW = 18,
};

// The argument slots a section read fills; absent arguments read as empty
// words, 0 and 0.0.
struct SectionArgs {
  char    word[3][SECTION_WORD_SIZE];   // parentheses kept: V(1,2,3) is one word
  int32_t integer[4];
  float   real[4];
  char    raw[SECTION_RAW_SIZE];
};

struct WorldHooks {
  // Script text: finds the first section "#name" (any case) and reads one
  // argument per type code (the list ends at SECARG_END) into args. The
  // position after the arguments, none when the text or the section is absent.
  const char* (*readSection)(const char* text, const char* name, const uint8_t* codes, SectionArgs* args);
  // Script text: the section's list of whole numbers, at most room of them,
  // then the terminator (list holds room + 1 entries). The number stored.
  int32_t (*readNumberList)(const char* text, const char* name, int32_t* list, int32_t room, int32_t terminator);
  // Routines: registers the EVENT sections of an object made from a template.
  void (*registerEvents)(Object* obj);
  // Cut-scenes: prepares a newly registered chunk's scenes (key positions
  // times the chunk's scale).
  void (*relocateScenes)(const LevelChunk& chunk, float scale);
  // Game flow: ends everything of the current level.
  void (*clearLevel)();

  // What the cameras read from the game around them.
  int32_t (*gameMode)();   // game flow: the GameMode (1 title, 2 play, 3..6 selection, ...)
  bool    (*paused)();     // HUD: the pause overlay holds the game
  // Blocks: 0 no selected block, 1 one the player can move, 2 one that cannot move.
  int32_t (*selectedBlock)();
  // Front end: the selection swing (-1..1) and the previewed board's centre,
  // extents and highest block.
  void    (*selectView)(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest);

  // Routines: wakes the object's routines waiting in the state.
  void    (*wakeRoutines)(Object* obj, int32_t state);

  // Processes of the process table whose modules come later.
  ObjectProcess clothProcess;        // CLOTH
  ObjectProcess bodyProcess;         // TOBBOBODY (the mascot)
  ObjectProcess headProcess;         // TOBBOHEAD
  ObjectProcess eyesProcess;         // TOBBOEYES
  ObjectProcess keyProcess;          // TOBBOKEY
  ObjectProcess earProcess;          // TOBBOEAR
  ObjectProcess titleBlockProcess;   // TITLEBLOCK
  ObjectProcess waterProcess;        // WATER
};

extern WorldHooks WORLD_Hooks;

void WORLD_ResetHooks();   // every entry back to its stand-in

/*---- short forms over the section reader ----*/

bool WORLD_HasSection(const char* text, const char* name);
// The section's first word (parentheses kept), cut to the buffer; false and
// an empty buffer when the section is absent.
bool WORLD_SectionWord(const char* text, const char* name, char* out, size_t size);
// The section's first count (at most 4) float arguments; false when absent.
bool WORLD_SectionFloats(const char* text, const char* name, float* out, int32_t count);
