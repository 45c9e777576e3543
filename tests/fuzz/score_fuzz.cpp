// libFuzzer target for the score-file reader: any bytes decoded as a score
// file, and any 260 bytes taken as a record, sealed, encoded and decoded
// again, which must give the record back with its texts ended.
// fuzz-sources: board/score.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/sco/*
// fuzz-cover: SCORE_Decode SCORE_Encode SCORE_Checksum
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/score.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"

// The few services the score module calls, without the rest of the game.
char16_t SYS_DataPath[SYS_PATH_MAX];
FrameTimerRec FrameTimer;
PlayStateRec PlayState;
void LOG_Write(const char*, ...) {}
void MEM_Free(void* block, const char*) { std::free(block); }
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }
bool FILE_IsPresent(const char16_t*, const char16_t*) { return false; }
bool FILE_KeepAside(const char16_t*, const char16_t*, char16_t*, size_t) { return false; }
void VIEW_SetIdentityWorld() {}
void VIEW_WorldToScreen(Vector& out, const Vector&) { out = {0, 0, 0}; }
Vector& VEC_Add(Vector& v, const Vector& o) {
  v.x += o.x, v.y += o.y, v.z += o.z;
  return v;
}
Vector& VEC_Scale(Vector& v, float s) {
  v.x *= s, v.y *= s, v.z *= s;
  return v;
}
Vector& VEC_SetLength(Vector& v, float) { return v; }

static void Check(bool ok) {
  if (!ok) std::abort();
}

static void CheckTexts(const ScoreRecord& r) {
  Check(r.tag[4] == 0 && r.name[SCORE_TEXT_SIZE - 1] == 0 && r.reserved[9] == 0);
  for (const ScoreEntry& e : r.entries) {
    Check(e.name[SCORE_TEXT_SIZE - 1] == 0 && e.text[SCORE_TEXT_SIZE - 1] == 0);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SCORE_SetTag("VRAX");
  ScoreRecord out;
  std::memset(&out, 0, sizeof out);
  if (SCORE_Decode((const char*)data, size, &out)) CheckTexts(out);

  if (size >= sizeof(ScoreRecord)) {
    ScoreRecord record;
    std::memcpy(&record, data, sizeof record);
    std::memcpy(record.tag, "VRAX", 4);
    record.tag[4] = record.name[SCORE_TEXT_SIZE - 1] = record.reserved[9] = 0;
    for (ScoreEntry& e : record.entries) e.name[SCORE_TEXT_SIZE - 1] = e.text[SCORE_TEXT_SIZE - 1] = 0;
    record.checksum = SCORE_Checksum(record);
    const std::string text = SCORE_Encode(record);
    ScoreRecord back;
    Check(SCORE_Decode(text.data(), text.size(), &back));
    Check(std::memcmp(&back, &record, sizeof record) == 0);
  }
  return 0;
}
