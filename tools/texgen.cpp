// texgen: draws a PNG texture from a recipe.   texgen recipe.tex out.png
#include <cstdio>
#include <string>

#include "tools/lib/lmo_write.h"
#include "tools/lib/tex_recipe.h"

// Renders a recipe into an image in memory and then encodes it to the output path, so a recipe
// error is reported before any file is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: texgen recipe.tex out.png\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!LMOW_ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "texgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  RgbaImage image;
  std::string error;
  // The view borrows the bytes of text, which therefore must outlive this call.
  if (!TEXR_Render(std::string_view((const char*)text.data(), text.size()), &image, &error)) {
    std::fprintf(stderr, "texgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!PNGW_Write(argv[2], image)) {
    std::fprintf(stderr, "texgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
