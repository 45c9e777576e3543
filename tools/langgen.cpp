// langgen: checks a language source and writes the game's language file.
//   langgen source.lang out.txt
#include <cstdio>
#include <string>

#include "tools/lib/lang_write.h"
#include "tools/lib/lmo_write.h"

// Reads the whole language source into memory, has LANGW_Build turn it into the output text, and
// opens the output only after that succeeded, so a rejected source leaves an earlier output file
// alone. Wrong usage exits with 2, a later failure with 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: langgen source.lang out.txt\n");
    return 2;
  }
  std::vector<uint8_t> source;
  if (!LMOW_ReadFile(argv[1], &source)) {
    std::fprintf(stderr, "langgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  std::string out, error;
  if (!LANGW_Build(std::string_view((const char*)source.data(), source.size()), &out, &error)) {
    std::fprintf(stderr, "langgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!LMOW_WriteFile(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "langgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
