// Bitmap fonts for the game's text drawing, baked with FreeType from a
// recipe: a square RGBA atlas of white glyphs (coverage in alpha) with a thin
// dark outline, its half-size copy, and the glyph table the game reads.
//
// Recipe commands, one a line ('#' starts a comment):
//   face FILE            the font file: a path, or a name looked up among the system's font folders
//   atlas SIDE           the atlas is SIDE x SIDE pixels
//   em PIXELS            the font's pixel size
//   outline PIXELS       radius of the dark outline
//   spacing FRACTION     what the game adds to every advance (its font row's spacing); baked
//                        advances make up for it, so the text keeps the face's own spacing
//   middle FRACTION      the pen line: this fraction of the capital height above the baseline
//   chars CODE|FROM-TO   characters to bake (decimal or 0x hex); the blank and '?' always come first
// Glyph table: nine numbers a glyph (code, width, height, x offset, y
// offset, advance, spare, u, v, in atlas pixels), ended by "0 0 0 0 0 0 0 0 -1".
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/png_write.h"

struct BakedFont {
  RgbaImage   atlas;
  RgbaImage   half;   // the same layout at half the size
  std::string table;
};

// False with a message naming what failed (the face, a recipe line, an atlas too small).
bool FONTB_Bake(std::string_view recipe, BakedFont* out, std::string* error);

// A font file: a path as given, else the name looked up among the system's
// font folders; empty when it is nowhere.
std::string FONTB_FindFace(const std::string& name);

// The image at half its size, 2x2 texels to one, colour weighted by alpha.
RgbaImage FONTB_Halve(const RgbaImage& image);
