// libFuzzer target for the script text readers: any bytes, as the text an
// item carries. Every data section name a module reads is looked up with
// argument codes of every kind, number lists are read into a bounded room,
// labels are searched, every argument reader walks the whole text, and each
// word read from it is taken as a position source of an object. A reader
// that runs past the text's terminator or a slot shows up here.
// fuzz-sources: script/scrtext.cpp shell/maths.cpp render/vec.cpp
// fuzz-seeds: content/chunks/*.chunk
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/bone.h"
#include "render/view.h"
#include "script/scrtext.h"
#include "shell/app.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"

// What the readers reach outside the script text: an object with no
// puppet or template, no level, the camera and the frame time.
FrameTimerRec FrameTimer;
ViewCameraRec ViewCamera;
Object* OBJ_Current;
Object* OBJ_Player;
MeshBone* PUP_GetMeshBones(Object*) { return nullptr; }
LevelItem* LVL_GetItem(int32_t, int32_t* kind) {
  if (kind) *kind = -1;
  return nullptr;
}

namespace {

const char* const kSections[] = {"NAME", "SCALE", "AMBIENT", "FOG", "MUSIC", "AREAS", "LEECH", "ROOT",
                                 "DIMS", "GRAVITY", "FROMEYES", "ROUTINE", "EVENT", "MIRROR", "00", ""};

const uint8_t kCodes[][4] = {
    {SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_INT1, SCR_ARG_WORD3},
    {SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3, SCR_ARG_FLOAT4},
    {SCR_ARG_INT1, SCR_ARG_INT2, SCR_ARG_INT3, SCR_ARG_INT4},
    {SCR_ARG_STRING1, SCR_ARG_CHAR1, SCR_ARG_RAW, SCR_ARG_STRING3},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Exactly the input and its terminator, so a read past it is caught.
  char* text = (char*)std::malloc(size + 1);
  if (!text) return 0;
  std::memcpy(text, data, size);
  text[size] = 0;

  static Object obj;
  OBJ_Current = &obj;
  OBJ_Player = &obj;
  volatile int sink = 0;

  for (const char* name : kSections) {
    for (const auto& codes : kCodes) {
      uint8_t list[SCR_SECTION_CODES + 1] = {codes[0], codes[1], codes[2], codes[3], 0};
      if (const char* p = SCR_ReadSection(text, name, list)) sink = sink + (p - text <= (long)size ? 1 : -1);
    }
    int32_t numbers[31];
    const int32_t n = SCR_ReadNumberList(text, name, numbers, 30, -1);
    if (n < 0 || n > 30 || numbers[n] != -1) std::abort();
    if (SCR_FindLabelIn(text, name) > text + size) std::abort();
  }

  // Every reader from the start, step by step through the text.
  for (int32_t code = 0; code <= SCR_ARG_RAW + 1; code++) {
    const char* p = text;
    for (int guard = 0; *p && guard < 4096; guard++) {
      const char* next = SCR_ParseArg(code, p);
      if (next < p || next > text + size) std::abort();
      if (code >= SCR_ARG_WORD1 && code <= SCR_ARG_WORD3) {
        const char* word = SCR_Args.word[code - SCR_ARG_WORD1];
        if (std::strlen(word) >= (size_t)SCR_WORD_SIZE) std::abort();
        Vector position, direction, up;
        sink = sink + SCR_ReadPosition(word, &position, &direction, &up);
      }
      p = next == p ? SCR_SkipSpace(p + 1) : next;
    }
  }
  if (std::strlen(SCR_Args.raw) >= (size_t)SCR_RAW_SIZE) std::abort();
  for (const auto& s : SCR_Args.string)
    if (std::strlen(s) >= (size_t)SCR_STRING_SIZE) std::abort();
  (void)SCR_BlockDepth(text, text + size);
  char word[16];
  float floats[4];
  for (const char* name : kSections) {
    (void)SCR_SectionWord(text, name, word, sizeof word);
    (void)SCR_SectionFloats(text, name, floats, 4);
  }
  (void)sink;
  std::free(text);
  return 0;
}
