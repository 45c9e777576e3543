// The world modules' calls into modules not built yet. Each stand-in below
// names the module whose function replaces it. The section reader follows
// the script text's lexical rules (comments, labels, parenthesised words,
// the number forms with R(a,b)) for the data sections the world reads.
#include "world/worldhooks.h"

#include <cstring>

#include "render/mesh.h"
#include "shell/maths.h"
#include "world/cam.h"
#include "world/chunk.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/walk.h"

/*---- the stand-in section reader (script text) ----*/

namespace {

bool IsSeparator(char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '(': case ')': case ',': case '/': case ';':
    case '[': case ']':
      return true;
    default:
      return false;
  }
}

// Steps over blanks, brackets, commas, comments (to the next CR) and
// labels; with stopAtClose a ')' ends the skip.
const char* Skip(const char* p, bool stopAtClose) {
  for (;;) {
    switch (*p) {
      case ')':
        if (stopAtClose) return p;
        p++;
        break;
      case '\t': case '\n': case '\r': case ' ': case '(': case ',': case ']':
        p++;
        break;
      case '/': case ';':
        while (*p && *p != '\r') p++;
        if (*p) p++;
        break;
      case '[':
        while (*p && *p != ']') p++;
        if (*p) p++;
        break;
      default:
        return p;
    }
  }
}

const char* ReadWord(const char* p, char* out, size_t size, bool keepParens) {
  p = Skip(p, true);
  size_t n = 0, copied = 0;
  int depth = 0;
  while (*p && (!IsSeparator(*p) || depth > 0 || (keepParens && *p == '(' && copied > 0))) {
    if (keepParens && *p == '(' && copied > 0) depth++;
    else if (*p == ')') depth--;
    if (n + 1 < size) out[n++] = *p;
    copied++;
    p++;
  }
  out[n] = 0;
  return p;
}

// R(a,b) nests at most this deep; deeper an R reads as a plain letter.
constexpr int kRandomDepth = 4;

const char* ReadInt(const char* p, int32_t* out, int nesting = 0) {
  p = Skip(p, true);
  if (*p == ')') {
    *out = 0;
    return p;
  }
  if (*p == 'R' && nesting < kRandomDepth) {
    int32_t a = 0, b = 0;
    p = ReadInt(p[1] ? p + 2 : p + 1, &a, nesting + 1);
    p = ReadInt(p, &b, nesting + 1);
    *out = MATH_RandInt(a, b);
    return *p ? p + 1 : p;
  }
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  uint32_t v = 0;
  for (; !IsSeparator(*p); p++) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10 + (uint32_t)(*p - '0');
    } else {
      v = 1;
      negative = false;
    }
  }
  *out = negative ? (int32_t)(0u - v) : (int32_t)v;
  return p;
}

const char* ReadFloat(const char* p, float* out, int nesting = 0) {
  p = Skip(p, true);
  if (*p == ')') {
    *out = 0.0f;
    return p;
  }
  if (*p == 'R' && nesting < kRandomDepth) {
    float a = 0.0f, b = 0.0f;
    p = ReadFloat(p[1] ? p + 2 : p + 1, &a, nesting + 1);
    p = ReadFloat(p, &b, nesting + 1);
    *out = MATH_RandFloat(a, b);
    return *p ? p + 1 : p;
  }
  bool negative = false, fraction = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  float v = 0.0f, scale = 0.1f;
  for (; !IsSeparator(*p); p++) {
    if (*p >= '0' && *p <= '9') {
      const float d = (float)(*p - '0');
      if (fraction) {
        v = v + d * scale;
        scale = scale * 0.1f;
      } else {
        v = v * 10.0f + d;
      }
    } else if (*p == '.') {
      fraction = true;
      scale = 0.1f;
    } else {
      v = 1.0f;
      negative = false;
    }
  }
  *out = negative ? -v : v;
  return p;
}

const char* ReadRaw(const char* p, char* out, size_t size) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '(' || *p == ',') p++;
  size_t n = 0;
  if (*p != ')')
    for (; *p && *p != ')'; p++)
      if (n + 1 < size) out[n++] = *p;
  out[n] = 0;
  return *p == ')' ? p + 1 : p;
}

const char* StandInReadSection(const char* text, const char* name, const uint8_t* codes, SectionArgs* args) {
  if (args) std::memset(args, 0, sizeof *args);
  if (!text || !name) return nullptr;
  char word[128];
  for (const char* p = text; *p;) {
    if (*p != '#') {
      p++;
      continue;
    }
    p = ReadWord(p + 1, word, sizeof word, false);
    if (!CHUNK_SameName(word, name)) continue;
    for (; codes && *codes != SECARG_END; codes++) {
      const uint8_t code = *codes;
      if (code >= SECARG_WORD1 && code <= SECARG_WORD3) {
        char* out = args ? args->word[code - SECARG_WORD1] : word;
        p = ReadWord(p, out, args ? SECTION_WORD_SIZE : sizeof word, true);
      } else if (code >= SECARG_INT1 && code <= SECARG_INT4) {
        int32_t v;
        p = ReadInt(p, &v);
        if (args) args->integer[code - SECARG_INT1] = v;
      } else if (code >= SECARG_FLOAT1 && code <= SECARG_FLOAT4) {
        float v;
        p = ReadFloat(p, &v);
        if (args) args->real[code - SECARG_FLOAT1] = v;
      } else if (code == SECARG_RAW) {
        p = ReadRaw(p, args ? args->raw : word, args ? SECTION_RAW_SIZE : sizeof word);
      }
    }
    return p;
  }
  return nullptr;
}

int32_t StandInReadNumberList(const char* text, const char* name, int32_t* list, int32_t room, int32_t terminator) {
  static SectionArgs args;   // 2 KiB: kept off the process stack
  if (!list || room < 0) return 0;
  const uint8_t codes[] = {SECARG_RAW, SECARG_END};
  if (!StandInReadSection(text, name, codes, &args)) {
    list[0] = terminator;
    return 0;
  }
  int32_t count = 0, value = 0;
  for (const char* p = args.raw; *p; p++) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
    } else {
      if (count < room) list[count++] = value;
      value = 0;
    }
  }
  if (value != 0 && count < room) list[count++] = value;
  list[count] = terminator;
  return count;
}

/*---- other stand-ins ----*/

// Routines: EVENT sections are registered by the script interpreter.
void StandInRegisterEvents(Object*) {}

// Cut-scenes: the scene module relocates; until then the keys are scaled here.
void StandInRelocateScenes(const LevelChunk& chunk, float scale) {
  Scene* scenes = chunk.Scenes();
  for (int32_t s = 0; s < chunk.SceneCount(); s++) {
    SceneTrack* tracks = chunk.Tracks(scenes[s]);
    for (int32_t t = 0; tracks && t < scenes[s].trackCount; t++) {
      SceneKey* keys = chunk.Keys(tracks[t]);
      for (int32_t k = 0; keys && k < tracks[t].keyCount; k++) VEC_Scale(keys[k].position, scale);
    }
  }
}

// Game flow: the world's own steps of the level clear, in their order.
void StandInClearLevel() {
  LVL_Reset();
  OBJ_ResetItemLinksAtEnd();
  OBJ_DestroyAll();
  LEECH_Clear();
  MESH_FreeCopies();
  WALK_Clear();
  CAM_Clear();
}

// Game flow: no game mode yet; the cameras leave the view as it is.
int32_t StandInGameMode() { return 0; }
// HUD: never paused.
bool StandInPaused() { return false; }
// Blocks: nothing selected.
int32_t StandInSelectedBlock() { return 0; }
// Front end: no board previewed.
void StandInSelectView(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest) {
  *swing = *centreX = *centreY = *across = *along = *highest = 0.0f;
}

// Routines: nothing waits yet.
void StandInWakeRoutines(Object*, int32_t) {}

// A process of a module to come: the object stays and waits.
void StandInProcess() {
  for (;;) OBJ_Wait(1);
}

const WorldHooks WORLD_StandIns = {
    StandInReadSection,  StandInReadNumberList,  StandInRegisterEvents, StandInRelocateScenes,
    StandInClearLevel,
    StandInGameMode,     StandInPaused,
    StandInSelectedBlock, StandInSelectView,
    StandInWakeRoutines,
    StandInProcess,      StandInProcess,         StandInProcess,        StandInProcess,
    StandInProcess,      StandInProcess,         StandInProcess,        StandInProcess,
};

}  // namespace

WorldHooks WORLD_Hooks = WORLD_StandIns;

void WORLD_ResetHooks() { WORLD_Hooks = WORLD_StandIns; }

/*---- short forms ----*/

bool WORLD_HasSection(const char* text, const char* name) {
  return WORLD_Hooks.readSection(text, name, nullptr, nullptr) != nullptr;
}

bool WORLD_SectionWord(const char* text, const char* name, char* out, size_t size) {
  static SectionArgs args;
  const uint8_t codes[] = {SECARG_WORD1, SECARG_END};
  const bool found = WORLD_Hooks.readSection(text, name, codes, &args) != nullptr;
  if (size == 0) return found;
  out[0] = 0;
  if (!found) return false;
  std::strncpy(out, args.word[0], size - 1);
  out[size - 1] = 0;
  return true;
}

bool WORLD_SectionFloats(const char* text, const char* name, float* out, int32_t count) {
  static SectionArgs args;
  const uint8_t codes[] = {SECARG_FLOAT1, SECARG_FLOAT2, SECARG_FLOAT3, SECARG_FLOAT4, SECARG_END};
  uint8_t used[5] = {SECARG_END, SECARG_END, SECARG_END, SECARG_END, SECARG_END};
  if (count > 4) count = 4;
  for (int32_t i = 0; i < count; i++) used[i] = codes[i];
  if (!WORLD_Hooks.readSection(text, name, used, &args)) return false;
  for (int32_t i = 0; i < count; i++) out[i] = args.real[i];
  return true;
}
