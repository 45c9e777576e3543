// fontbake: bakes a font atlas, its half-size copy and the glyph table from a recipe.
//   fontbake recipe.font atlas.png half.png table.txt
#include <cstdio>
#include <string>

#include "tools/lib/font_bake.h"
#include "tools/lib/lmo_write.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fontbake recipe.font atlas.png half.png table.txt\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!LMOW_ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "fontbake: %s cannot be read\n", argv[1]);
    return 1;
  }
  BakedFont font;
  std::string error;
  if (!FONTB_Bake(std::string_view((const char*)text.data(), text.size()), &font, &error)) {
    std::fprintf(stderr, "fontbake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!PNGW_Write(argv[2], font.atlas) || !PNGW_Write(argv[3], font.half) ||
      !LMOW_WriteFile(argv[4], font.table.data(), font.table.size())) {
    std::fprintf(stderr, "fontbake: the output cannot be written\n");
    return 1;
  }
  return 0;
}
