// lvlgen: writes a level chunk from a chunk description, checked by the
// same validation the game gives every chunk it registers.
//   lvlgen room.chunk out.lvl
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/lmo_write.h"
#include "tools/lib/lvl_write.h"
#include "world/chunk.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lvlgen room.chunk out.lvl\n");
    return 2;
  }
  std::vector<uint8_t> source;
  if (!LMOW_ReadFile(argv[1], &source)) {
    std::fprintf(stderr, "lvlgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  LvlwChunk chunk;
  std::vector<uint8_t> out;
  std::string error;
  const std::string_view text((const char*)source.data(), source.size());
  if (!LVLW_Parse(text, &chunk, &error) || !LVLW_Build(chunk, &out, &error)) {
    std::fprintf(stderr, "lvlgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Validated where the game would hold it: on a 4-byte boundary.
  std::vector<uint32_t> aligned(out.size() / 4 + 1);
  std::memcpy(aligned.data(), out.data(), out.size());
  const char* reason = "";
  if (!CHUNK_Validate((const uint8_t*)aligned.data(), (int32_t)out.size(), &reason)) {
    std::fprintf(stderr, "lvlgen: %s: the game would refuse the chunk (%s)\n", argv[1], reason);
    return 1;
  }
  if (!LMOW_WriteFile(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "lvlgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
