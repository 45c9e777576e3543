/*
 * Turns a text recipe into a glyph atlas, a copy of it at half size and a table saying where each
 * glyph lies and how it is placed. FONTB_Bake reads the recipe, opens the face, measures 'H' to
 * find the vertical middle, renders one cell a character, packs the cells on shelves, then copies
 * them into the atlas. Cells are rendered before the atlas exists, and packing must come before
 * copying because it sets each cell's u and v. Failures come back as false with a reason in the
 * error string.
 */
#include "tools/lib/font_bake.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>

#include "tools/lib/recipe.h"

namespace {

// Every glyph cell keeps this many clear pixels on each side, so that
// filtering at either size never reaches a neighbour's ink.
constexpr int kMargin = 2;
// The dark of the outline; clear texels carry it too, so filtering at the
// glyph's edge blends toward the outline, never toward a light fringe.
constexpr uint8_t kDark[3] = {18, 18, 26};

// Searched in this order; the first folder that holds the file wins.
const char* const kFontFolders[] = {
  "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/truetype",
};

// The recipe's values, with defaults for commands it leaves out. A repeated command overwrites the
// earlier value, except chars, which adds to the list.
struct Settings {
  std::string face;
  int atlas = 512;
  int em = 40;
  float outline = 1.5f;
  // A fraction of the atlas side, not pixels: MakeCell multiplies it by the side before taking it
  // from the advance.
  float spacing = 0.0f;
  // A fraction of the height of 'H' above the baseline; 0 puts the pen line on the baseline, 1 at
  // the top of the capital.
  float middle = 0.5f;
  std::vector<uint32_t> chars;
};

// One rendered character. MakeCell fills everything but u and v, which Pack sets.
struct Cell {
  uint32_t code = 0;
  int width = 0, height = 0;   // of the cell, margins included; even
  int left = 0, top = 0;       // the cell's top-left corner from the pen: x right, y up
  int advance = 0;
  int inkTop = 0;              // top of the glyph itself (no outline) above the baseline
  int u = 0, v = 0;
  std::vector<uint8_t> rgba;   // width x height
};

}  // namespace

// A name with a slash is taken as a path and returned unchecked, so a missing file shows up only
// when FreeType opens it. A bare name found in no folder gives an empty string.
std::string FONTB_FindFace(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  for (const char* folder : kFontFolders) {
    std::filesystem::path p = std::filesystem::path(folder) / name;
    std::error_code ec;
    // The error_code overload keeps an unreadable folder from throwing; the search goes on to the
    // next one.
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  return {};
}

namespace {

// Reads decimal or 0x hex, so "65" and "0x41" both give 65. The whole word must be used up: an
// empty word, a sign or trailing letters fail, as does a code above 0xFFFF.
bool ParseCode(const std::string& w, uint32_t* out) {
  int base = 10;
  const char* b = w.data();
  const char* e = w.data() + w.size();
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    b += 2;
  }
  auto [end, ec] = std::from_chars(b, e, *out, base);
  return ec == std::errc() && end == e && *out <= 0xFFFF;
}

bool ReadSettings(std::string_view recipe, Settings* s, std::string* error) {
  for (const RecipeLine& l : RECIPE_Split(recipe)) {
    const std::string where = "line " + std::to_string(l.line) + ": ";
    float v[1];
    if (l.command == "face") {
      if (l.words.size() != 1) return (*error = where + "face needs one file", false);
      s->face = l.words[0];
    } else if (l.command == "atlas" || l.command == "em") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      // The range is tested before the cast to int, and the floor test refuses fractions such as
      // 40.5.
      if (v[0] < 16 || v[0] > 4096 || v[0] != std::floor(v[0]))
        return (*error = where + l.command + " must be a whole number of pixels from 16 to 4096", false);
      (l.command == "atlas" ? s->atlas : s->em) = (int)v[0];
    } else if (l.command == "outline" || l.command == "spacing" || l.command == "middle") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      (l.command == "outline" ? s->outline : l.command == "spacing" ? s->spacing : s->middle) = v[0];
    } else if (l.command == "chars") {
      for (const std::string& w : l.words) {
        // The search starts at the second character, so a leading dash is never the separator;
        // such a word then fails in ParseCode.
        const size_t dash = w.find('-', 1);
        uint32_t from = 0, to = 0;
        const bool ok = dash == std::string::npos ? ParseCode(w, &from) && ParseCode(w, &to)
                                                  : ParseCode(w.substr(0, dash), &from) &&
                                                        ParseCode(w.substr(dash + 1), &to);
        if (!ok || to < from) return (*error = where + "\"" + w + "\" is not a character or range", false);
        // Both ends are included: 0x20-0x7E adds 95 codes. Overlapping ranges may repeat a code
        // here; OrderedCodes drops the repeats.
        for (uint32_t c = from; c <= to; c++) s->chars.push_back(c);
      }
    } else {
      return (*error = where + "unknown command " + l.command, false);
    }
  }
  if (s->face.empty()) return (*error = "the recipe names no face", false);
  // An even side makes the half atlas exactly half, so every table coordinate maps to it by
  // dividing by two.
  if (s->atlas % 2) return (*error = "the atlas side must be even", false);
  if (s->outline < 0 || s->outline > 8) return (*error = "the outline must be 0 to 8 pixels", false);
  return true;
}

// The blank, then '?', then the recipe's characters in order, each once.
std::vector<uint32_t> OrderedCodes(const std::vector<uint32_t>& chars) {
  // These two are baked even when the recipe has no chars line, so a face without '?' fails the
  // bake.
  std::vector<uint32_t> out = {' ', '?'};
  for (uint32_t c : chars)
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

struct FtLibrary {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  // Stroker and face go before the library they were made from. Null checks let FONTB_Bake return
  // early at any stage of the setup.
  ~FtLibrary() {
    if (stroker) FT_Stroker_Done(stroker);
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

struct GlyphDeleter {
  void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

// The glyph as a coverage bitmap, optionally widened by the stroker.
GlyphPtr Render(FT_Glyph source, FT_Stroker stroker) {
  // Works on a copy, because stroking and rasterising replace the glyph and MakeCell renders the
  // same source twice.
  FT_Glyph g = nullptr;
  if (FT_Glyph_Copy(source, &g)) return nullptr;
  if (stroker && FT_Glyph_Stroke(&g, stroker, 1)) return nullptr;
  // On success the outline is destroyed and g becomes a bitmap glyph, which is what makes the
  // FT_BitmapGlyph casts in MakeCell valid. On failure g is still the old glyph and has to be
  // freed here.
  if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
    FT_Done_Glyph(g);
    return nullptr;
  }
  return GlyphPtr(g);
}

float Coverage(const FT_BitmapGlyph b, int x, int y) {   // pen coordinates, y up
  // Bitmap rows run downward from top, so with top 10 the pixel at y 9 is row 0. Anything outside
  // the bitmap counts as uncovered, which lets MakeCell ask for margin pixels.
  const int col = x - b->left, row = b->top - 1 - y;
  if (col < 0 || row < 0 || col >= (int)b->bitmap.width || row >= (int)b->bitmap.rows) return 0.0f;
  return b->bitmap.buffer[row * b->bitmap.pitch + col] / 255.0f;
}

bool MakeCell(FtLibrary& ft, const Settings& s, uint32_t code, Cell* cell, std::string* error) {
  const FT_UInt index = FT_Get_Char_Index(ft.face, code);
  if (!index && code != ' ') return (*error = "the face has no glyph for U+" + std::to_string(code), false);
  if (FT_Load_Glyph(ft.face, index, FT_LOAD_TARGET_LIGHT))
    return (*error = "glyph U+" + std::to_string(code) + " does not load", false);
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(ft.face->glyph, &glyph)) return (*error = "glyph U+" + std::to_string(code) + " has no outline", false);
  GlyphPtr source(glyph);
  cell->code = code;
  // The advance of the face, widened by the outline, with the row's spacing made up for.
  const float natural = (float)ft.face->glyph->linearHoriAdvance / 65536.0f;
  // linearHoriAdvance is 16.16 fixed point, hence the division by 65536. A natural advance of 20
  // with outline 1.5 and no spacing gives 20.75, rounded to 21.
  cell->advance = (int)std::lround(natural + 0.5f * s.outline - s.spacing * (float)s.atlas);

  GlyphPtr fill = Render(source.get(), nullptr);
  GlyphPtr edge = s.outline > 0 ? Render(source.get(), ft.stroker) : Render(source.get(), nullptr);
  if (!fill || !edge) return (*error = "glyph U+" + std::to_string(code) + " does not render", false);
  const FT_BitmapGlyph f = (FT_BitmapGlyph)fill.get(), e = (FT_BitmapGlyph)edge.get();

  int x0 = e->left, x1 = e->left + (int)e->bitmap.width, y1 = e->top, y0 = e->top - (int)e->bitmap.rows;
  if (x1 <= x0 || y1 <= y0) x0 = x1 = y0 = y1 = 0;   // no ink: the cell is only its margins
  // Taken from the fill, not the edge, so the outline's width does not move the middle FONTB_Bake
  // works out from 'H'.
  cell->inkTop = f->top;
  cell->left = x0 - kMargin;
  cell->top = y1 + kMargin;
  cell->width = (x1 - x0) + 2 * kMargin;
  cell->height = (y1 - y0) + 2 * kMargin;
  // Rounded up after left and top are fixed, so the extra clear pixel falls at the right or
  // bottom: ink 11 wide plus margins is 15, made 16. Even sizes keep every u and v even, so the
  // 2x2 blocks of FONTB_Halve never mix two cells.
  cell->width += cell->width % 2;
  cell->height += cell->height % 2;

  cell->rgba.assign((size_t)cell->width * (size_t)cell->height * 4, 0);
  for (int row = 0; row < cell->height; row++)
    for (int col = 0; col < cell->width; col++) {
      const int x = cell->left + col, y = cell->top - 1 - row;
      const float a = Coverage(f, x, y);
      // The stroke is only a band along the contour and can leave the inside of a thick stem
      // empty; taking the larger coverage fills it.
      const float o = std::max(a, Coverage(e, x, y));
      // The white glyph over its dark outline.
      const float alpha = a + o * (1.0f - a);
      uint8_t* p = &cell->rgba[((size_t)row * (size_t)cell->width + (size_t)col) * 4];
      for (int k = 0; k < 3; k++) {
        // Divided by alpha because the colour is stored unmultiplied. With a 0.5 and o 1, alpha is
        // 1 and red comes to about 136, halfway between white and the dark.
        const float lit = alpha > 0 ? (255.0f * a + kDark[k] * o * (1.0f - a)) / alpha : kDark[k];
        p[k] = (uint8_t)std::clamp((int)std::lround(lit), 0, 255);
      }
      p[3] = (uint8_t)std::clamp((int)std::lround(alpha * 255.0f), 0, 255);
    }
  return true;
}

// Shelves of cells, tallest first; false when the atlas is too small.
bool Pack(std::vector<Cell>& cells, int side) {
  // Sorts pointers, so the cells themselves stay in recipe order for the table while u and v are
  // written through to them.
  std::vector<Cell*> order;
  for (Cell& c : cells) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const Cell* a, const Cell* b) {
    return a->height != b->height ? a->height > b->height : a->width > b->width;
  });
  int x = 0, y = 0, rowHeight = 0;
  for (Cell* c : order) {
    if (c->width > side) return false;
    // Starts a new shelf below the tallest cell of the last one: at side 512, a cell 20 wide does
    // not fit at x 500 and goes to x 0.
    if (x + c->width > side) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    if (y + c->height > side) return false;
    c->u = x;
    c->v = y;
    x += c->width;
    rowHeight = std::max(rowHeight, c->height);
  }
  return true;
}

}  // namespace

// Averages 2x2 blocks with colour weighted by alpha, so clear pixels do not tint the ink: one
// opaque white pixel and three clear ones give white at alpha 64.
RgbaImage FONTB_Halve(const RgbaImage& image) {
  RgbaImage out;
  out.width = std::max(1, image.width / 2);
  out.height = std::max(1, image.height / 2);
  out.pixels.assign((size_t)out.width * (size_t)out.height * 4, 0);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++) {
      float sum[3] = {0, 0, 0}, alpha = 0;
      int n = 0;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
          // The clamp repeats the last row or column when a side is a single pixel.
          const int sx = std::min(image.width - 1, 2 * x + dx), sy = std::min(image.height - 1, 2 * y + dy);
          const uint8_t* p = &image.pixels[((size_t)sy * (size_t)image.width + (size_t)sx) * 4];
          const float a = p[3] / 255.0f;
          for (int k = 0; k < 3; k++) sum[k] += p[k] * a;
          alpha += a;
          n++;
        }
      uint8_t* q = &out.pixels[((size_t)y * (size_t)out.width + (size_t)x) * 4];
      for (int k = 0; k < 3; k++)
        q[k] = alpha > 0 ? (uint8_t)std::clamp((int)std::lround(sum[k] / alpha), 0, 255) : kDark[k];
      q[3] = (uint8_t)std::clamp((int)std::lround(alpha / (float)n * 255.0f), 0, 255);
    }
  return out;
}

bool FONTB_Bake(std::string_view recipe, BakedFont* out, std::string* error) {
  Settings s;
  if (!ReadSettings(recipe, &s, error)) return false;
  const std::string path = FONTB_FindFace(s.face);
  if (path.empty()) return (*error = "font " + s.face + " not found (is fonts-dejavu-core installed?)", false);

  FtLibrary ft;
  if (FT_Init_FreeType(&ft.lib)) return (*error = "FreeType does not start", false);
  if (FT_New_Face(ft.lib, path.c_str(), 0, &ft.face)) return (*error = path + " is not a font FreeType reads", false);
  if (FT_Set_Pixel_Sizes(ft.face, 0, (FT_UInt)s.em)) return (*error = "the face has no size " + std::to_string(s.em), false);
  if (FT_Stroker_New(ft.lib, &ft.stroker)) return (*error = "FreeType has no stroker", false);
  // The stroker's radius is in 26.6 fixed point: 1.5 pixels becomes 96. It reaches that far to
  // each side of the contour.
  FT_Stroker_Set(ft.stroker, (FT_Fixed)std::lround(s.outline * 64.0f), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);

  // The pen line lies the recipe's fraction of the capital height above the baseline.
  int middle = 0;
  {
    Cell h;
    if (!MakeCell(ft, s, 'H', &h, error)) return false;
    // An 'H' 29 pixels high with middle 0.5 gives 14.5, rounded to 15. The recipe need not list
    // 'H', but the face must have it.
    middle = (int)std::lround((float)h.inkTop * s.middle);
  }

  std::vector<Cell> cells;
  for (uint32_t code : OrderedCodes(s.chars)) {
    Cell c;
    if (!MakeCell(ft, s, code, &c, error)) return false;
    cells.push_back(std::move(c));
  }
  if (!Pack(cells, s.atlas))
    return (*error = std::to_string(cells.size()) + " glyphs at " + std::to_string(s.em) + " pixels do not fit a " +
                     std::to_string(s.atlas) + " atlas", false);

  // Nothing after this point returns false, so a failed bake leaves *out untouched.
  RgbaImage& atlas = out->atlas;
  atlas.width = atlas.height = s.atlas;
  atlas.pixels.assign((size_t)s.atlas * (size_t)s.atlas * 4, 0);
  // Gives the gaps between cells the dark colour at zero alpha; the cells bring their own.
  for (size_t i = 0; i < atlas.pixels.size(); i += 4) std::copy(kDark, kDark + 3, &atlas.pixels[i]);
  std::string table;
  for (const Cell& c : cells) {
    for (int row = 0; row < c.height; row++)
      std::copy_n(&c.rgba[(size_t)row * (size_t)c.width * 4], (size_t)c.width * 4,
                  &atlas.pixels[((size_t)(c.v + row) * (size_t)s.atlas + (size_t)c.u) * 4]);
    // Offsets are from the pen line: left is negated, and top is lowered by middle. A cell whose
    // left is -1 is written as 1.
    table += std::to_string(c.code) + " " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
             std::to_string(-c.left) + " " + std::to_string(c.top - middle) + " " + std::to_string(c.advance) +
             " 0 " + std::to_string(c.u) + " " + std::to_string(c.v) + "\n";
  }
  // Ends the table with a v of -1, which no packed cell can have.
  table += "0 0 0 0 0 0 0 0 -1\n";
  out->table = std::move(table);
  out->half = FONTB_Halve(atlas);
  return true;
}
