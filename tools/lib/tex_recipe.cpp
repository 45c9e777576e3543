/*
 * Draws a picture by running a recipe's commands in order, each over the result of those before
 * it. The size command must come first, as it allocates the pixels, which start as clear black.
 * Every command reads its numbers into one shared array, whose layout depends on the command, and
 * hands the colour part on as a pointer into it. Shapes work out a coverage or a strength of light
 * for each pixel, and Canvas, BlendCovered or AddLight puts it into the 8-bit image. An error
 * stops at once and leaves what was drawn so far in the image.
 */
#include "tools/lib/tex_recipe.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/lib/font_bake.h"
#include "tools/lib/recipe.h"

namespace {

constexpr int MAX_SIDE = 4096;

// Rounds before it limits, so 254.6 becomes 255 and -3 becomes 0.
uint8_t Clamp8(float v) { return (uint8_t)std::clamp((int)std::lround(v), 0, 255); }

// A view of an image it does not own. At checks no bounds, so callers must keep x and y inside the
// image. Colours are four floats of 0 to 255, R G B A.
struct Canvas {
  RgbaImage& img;
  uint8_t* At(int x, int y) { return img.pixels.data() + ((size_t)y * (size_t)img.width + (size_t)x) * 4; }
  // Replaces the pixel, alpha included; a see-through colour makes the pixel see-through, where
  // Blend would lay it over.
  void Set(int x, int y, const float* c) {
    uint8_t* p = At(x, y);
    for (int i = 0; i < 4; i++) p[i] = Clamp8(c[i]);
  }
  // Source-over with the colour's alpha; the image's alpha grows accordingly.
  void Blend(int x, int y, const float* c) {
    // White with alpha 128 over a clear black pixel gives 128 in all four channels.
    uint8_t* p = At(x, y);
    float a = c[3] / 255.0f;
    for (int i = 0; i < 3; i++) p[i] = Clamp8(p[i] + (c[i] - p[i]) * a);
    p[3] = Clamp8(p[3] + (255.0f - p[3]) * a);
  }
  // The rectangle cut to the image.
  bool Clip(float* r, int* x0, int* y0, int* x1, int* y1) {
    *x0 = std::max(0, (int)r[0]);
    *y0 = std::max(0, (int)r[1]);
    *x1 = std::min(img.width, (int)(r[0] + r[2]));
    *y1 = std::min(img.height, (int)(r[1] + r[3]));
    // r is left, top, width and height; x1 and y1 lie just past the last pixel. A left of -5 and a
    // width of 10 give columns 0 to 4. False means nothing is left to draw, and the limits must
    // not be used.
    return *x0 < *x1 && *y0 < *y1;
  }
};

// t is not limited here; callers pass 0 (all a) to 1 (all b).
void Mix(const float* a, const float* b, float t, float* out) {
  for (int i = 0; i < 4; i++) out[i] = a[i] + (b[i] - a[i]) * t;
}

// Light added to a pixel: the colour times its alpha times k; the alpha
// grows as light does, so the sprite also reads on an alpha material.
void AddLight(Canvas& canvas, int x, int y, const float* c, float k) {
  // Written as a negation so that a NaN is turned away too.
  if (!(k > 0.0f)) return;
  uint8_t* p = canvas.At(x, y);
  // k is capped because callers may sum several lights: overlapping rays add the colour once at
  // most. Red 200 at full alpha and k 0.5 adds 100.
  const float a = c[3] / 255.0f * std::min(k, 1.0f);
  for (int i = 0; i < 3; i++) p[i] = Clamp8(p[i] + c[i] * a);
  p[3] = Clamp8(p[3] + (255.0f - p[3]) * a);
}

// The colour blended at a share of its alpha.
void BlendCovered(Canvas& canvas, int x, int y, const float* c, float coverage) {
  if (coverage <= 0.0f) return;
  const float covered[4] = {c[0], c[1], c[2], c[3] * std::min(coverage, 1.0f)};
  canvas.Blend(x, y, covered);
}

// Signed distance from a pixel centre to a rounded rectangle (negative inside).
float RoundRectDistance(float px, float py, const float* r, float radius) {
  // r is left, top, width and height. The radius is held to half the shorter side, so a larger one
  // gives a pill shape.
  const float hx = r[2] * 0.5f, hy = r[3] * 0.5f;
  radius = std::clamp(radius, 0.0f, std::min(hx, hy));
  // The absolute values fold the four corners into one; q is then the offset from the centre of
  // that corner's circle, negative along the straight parts.
  const float qx = std::fabs(px - (r[0] + hx)) - (hx - radius), qy = std::fabs(py - (r[1] + hy)) - (hy - radius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  // The root covers places beyond the circle's centre, the min term the deeper inside. For a 100 x
  // 40 rectangle at 0, 0 with radius 10, the pixel centre 50, 0.5 has q = -40, 9.5 and a distance
  // of 9.5 - 10 = -0.5.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Turns a distance into a one-pixel soft edge: -0.5 or less is full, 0 is half, 0.5 or more is
// nothing.
float EdgeCoverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Counts the edges to the right of the point; an odd count is inside. Where an outline crosses
// itself, doubly enclosed areas therefore stay empty.
bool InsidePolygon(const std::vector<float>& xy, float x, float y) {
  bool inside = false;
  const size_t n = xy.size() / 2;
  // j trails i by one corner and starts at the last, which closes the outline.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // The first test passes only edges with ends on different sides of y, so the division never
    // meets a level edge, and a corner shared by two edges is not counted twice.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// A polygon's share of each pixel, from 4 x 4 samples.
void FillPolygon(Canvas& canvas, const std::vector<float>& xy, const float* colour) {
  // Needs at least one corner; xy holds x and y in turn.
  float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
  for (size_t i = 0; i < xy.size(); i += 2) {
    minX = std::min(minX, xy[i]);
    maxX = std::max(maxX, xy[i]);
    minY = std::min(minY, xy[i + 1]);
    maxY = std::max(maxY, xy[i + 1]);
  }
  // The casts cut towards zero, so the box is widened to keep partly covered pixels at its rim.
  const int x0 = std::max(0, (int)minX - 1), x1 = std::min(canvas.img.width, (int)maxX + 2);
  const int y0 = std::max(0, (int)minY - 1), y1 = std::min(canvas.img.height, (int)maxY + 2);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) hits += InsidePolygon(xy, x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f);
      // 8 hits of 16 blend the colour at half its alpha.
      BlendCovered(canvas, x, y, colour, (float)hits / 16.0f);
    }
}

// A hash of a lattice point and a seed: 0..1.
float Lattice(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so the same point and seed give the same value in
  // every run.
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Both ends can occur: 24 set bits give exactly 1.
  return (float)(h & 0xFFFFFF) / 16777215.0f;
}

// Value noise over a lattice of period cells across and down, smoothly
// interpolated; it wraps at the image's edges.
float PeriodicNoise(float x, float y, int period, uint32_t seed) {
  // floor rather than a cast, because clouds can push a place below 0 and a cast would round it
  // the wrong way.
  const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  float fx = x - (float)x0, fy = y - (float)y0;
  // Flattens the slope at lattice points so the cells' borders do not show: 0.25 becomes about
  // 0.16, and 0.5 stays.
  fx = fx * fx * (3.0f - 2.0f * fx);
  fy = fy * fy * (3.0f - 2.0f * fy);
  // The second modulo brings negative places back into range: -1 with a period of 4 becomes 3.
  auto at = [period, seed](int i, int j) { return Lattice(((i % period) + period) % period, ((j % period) + period) % period, seed); };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// A circle's share of each pixel near its rim, from 4 x 4 samples; whole inside.
template <typename Use>
void ForCircle(Canvas& canvas, float cx, float cy, float radius, Use use) {
  // Calls use(x, y, coverage, out) for each pixel touched, where out is the way from centre to
  // rim, 0 to 1.
  const int x0 = std::max(0, (int)(cx - radius) - 1), x1 = std::min(canvas.img.width, (int)(cx + radius) + 2);
  const int y0 = std::max(0, (int)(cy - radius) - 1), y1 = std::min(canvas.img.height, (int)(cy + radius) + 2);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float coverage = 1.0f;
      // A pixel's corner is about 0.71 from its centre, so beyond one pixel outside the rim no
      // sample can hit, and one pixel inside it all do. Only the band between needs the 16
      // samples.
      if (d > radius + 1.0f) continue;
      if (d > radius - 1.0f) {
        int hits = 0;
        for (int sy = 0; sy < 4; sy++)
          for (int sx = 0; sx < 4; sx++)
            hits += std::hypot(x + (sx + 0.5f) / 4.0f - cx, y + (sy + 0.5f) / 4.0f - cy) < radius;
        coverage = (float)hits / 16.0f;
      }
      if (coverage > 0.0f) use(x, y, coverage, radius > 0.0f ? std::min(d / radius, 1.0f) : 0.0f);
    }
}

// Words centred on cx with their baseline at the given row.
bool DrawText(Canvas& canvas, const float* v, const RecipeLine& l, std::string* error) {
  // v holds the centre, baseline, pixel size, spacing and colour; word 8 is the face and the rest
  // is the text.
  const std::string where = "line " + std::to_string(l.line) + ": ";
  const std::string path = FONTB_FindFace(l.words[8]);
  if (path.empty()) return (*error = where + "no font " + l.words[8], false);
  std::string words;
  // The split dropped the spacing, so words are joined again by single spaces.
  for (size_t i = 9; i < l.words.size(); i++) words += (i > 9 ? " " : "") + l.words[i];
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // Frees whatever has been opened and passes the result through; every return from here on must
  // go through it. The face goes before the library that owns it.
  auto done = [&](bool ok) {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    return ok;
  };
  // FreeType calls return 0 on success, and the chain stops at the first failure.
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path.c_str(), 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, (FT_UInt)std::clamp((int)v[2], 1, 1024)))
    return (*error = where + path + " cannot be read", done(false));
  // Measure, then draw from the left end.
  float width = 0.0f;
  for (unsigned char c : words) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT)) continue;
    // Advances are in 1/64 pixel, so 640 is 10 pixels. A glyph that fails to load takes no room.
    width += (float)(face->glyph->advance.x >> 6) + v[3];
  }
  // The last glyph has no gap after it. Three glyphs of 10 with spacing 2 measure 36 - 2 = 34, so
  // the pen starts 17 left of the centre.
  width -= words.empty() ? 0.0f : v[3];
  float pen = v[0] - width * 0.5f;
  for (unsigned char c : words) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // bitmap_top counts upwards from the baseline while rows count downwards, hence the
    // subtraction.
    const int left = (int)std::lround(pen) + g->bitmap_left, top = (int)v[1] - g->bitmap_top;
    for (unsigned row = 0; row < b.rows; row++)
      for (unsigned col = 0; col < b.width; col++) {
        const int x = left + (int)col, y = top + (int)row;
        // Text may hang over the edges; the part outside is dropped here because At would not
        // catch it.
        if (x < 0 || y < 0 || x >= canvas.img.width || y >= canvas.img.height) continue;
        // The rendered glyph is 8-bit coverage. Rows are pitch bytes apart, which need not equal
        // the width.
        BlendCovered(canvas, x, y, v + 4, b.buffer[row * (unsigned)b.pitch + col] / 255.0f);
      }
    pen += (float)(g->advance.x >> 6) + v[3];
  }
  return done(true);
}

}  // namespace

bool TEXR_Render(std::string_view recipe, RgbaImage* image, std::string* error) {
  std::vector<RecipeLine> lines = RECIPE_Split(recipe);
  *image = RgbaImage{};
  // Holds a reference, so it sees the size and pixels that the size command sets later.
  Canvas canvas{*image};
  // Must hold the longest fixed list, the 13 numbers of roundgradient; polygon has no fixed length
  // and uses its own vector.
  float v[16];
  for (const RecipeLine& l : lines) {
    const std::string& c = l.command;
    const std::string where = "line " + std::to_string(l.line) + ": ";
    if (c == "size") {
      if (!RECIPE_Numbers(l, 0, 2, v, error)) return false;
      // A width other than 0 marks that size has run; the limits below keep it at 1 or more.
      if (image->width) return (*error = where + "size given twice", false);
      if (v[0] < 1 || v[1] < 1 || v[0] > MAX_SIDE || v[1] > MAX_SIDE)
        return (*error = where + "size must be 1 to 4096 pixels", false);
      image->width = (int)v[0];
      image->height = (int)v[1];
      image->pixels.assign((size_t)image->width * (size_t)image->height * 4, 0);
      continue;
    }
    if (!image->width) return (*error = where + "the recipe must start with size", false);
    const int w = image->width, h = image->height;
    if (c == "fill") {
      if (!RECIPE_Numbers(l, 0, 4, v, error)) return false;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) canvas.Set(x, y, v);
    } else if (c == "vgradient") {
      if (!RECIPE_Numbers(l, 0, 8, v, error)) return false;
      float m[4];
      for (int y = 0; y < h; y++) {
        // Dividing by h - 1 puts the second colour exactly on the last row: of 5 rows, row 2 is
        // halfway. A single row takes the first colour.
        Mix(v, v + 4, h > 1 ? (float)y / (float)(h - 1) : 0.0f, m);
        for (int x = 0; x < w; x++) canvas.Set(x, y, m);
      }
    } else if (c == "rect" || c == "hgradient") {
      const bool gradient = c == "hgradient";
      if (!RECIPE_Numbers(l, 0, gradient ? 12 : 8, v, error)) return false;
      int x0, y0, x1, y1;
      // A rectangle wholly outside the image is no error and draws nothing.
      if (!canvas.Clip(v, &x0, &y0, &x1, &y1)) continue;
      float m[4];
      for (int x = x0; x < x1; x++) {
        // Measured from the rectangle's own left edge, not the clipped one, so cutting it does not
        // shift the colours. With left 10 and width 5, column 12 gets 2 / 4 = 0.5.
        float t = v[2] > 1 ? (float)(x - (int)v[0]) / (v[2] - 1) : 0.0f;
        if (gradient) Mix(v + 4, v + 8, std::clamp(t, 0.0f, 1.0f), m);
        else std::copy(v + 4, v + 8, m);
        for (int y = y0; y < y1; y++) canvas.Set(x, y, m);
      }
    } else if (c == "frame") {
      if (!RECIPE_Numbers(l, 0, 9, v, error)) return false;
      int x0, y0, x1, y1;
      if (!canvas.Clip(v, &x0, &y0, &x1, &y1)) continue;
      const int t = (int)v[4];
      // The border is tested against the uncut rectangle, so a side outside the image is lost
      // rather than redrawn along the image's edge.
      const int rx0 = (int)v[0], ry0 = (int)v[1], rx1 = (int)(v[0] + v[2]), ry1 = (int)(v[1] + v[3]);
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
          if (x < rx0 + t || x >= rx1 - t || y < ry0 + t || y >= ry1 - t) canvas.Set(x, y, v + 5);
    } else if (c == "stripes") {
      if (!RECIPE_Numbers(l, 0, 6, v, error)) return false;
      // At least 1, as it divides below. x + y is constant along a diagonal, so spacing 8 and
      // width 2 colour two of every eight diagonals.
      const int spacing = std::max(1, (int)v[0]);
      const int width = std::max(0, (int)v[1]);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if ((x + y) % spacing < width) canvas.Blend(x, y, v + 2);
    } else if (c == "grid") {
      if (!RECIPE_Numbers(l, 0, 5, v, error)) return false;
      // A spacing of 1 covers every pixel; larger ones draw lines one pixel wide, starting at row
      // and column 0.
      const int spacing = std::max(1, (int)v[0]);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if (x % spacing == 0 || y % spacing == 0) canvas.Blend(x, y, v + 1);
    } else if (c == "vignette") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      const float strength = std::clamp(v[0], 0.0f, 1.0f);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          float dx = (x + 0.5f) / (float)w * 2.0f - 1.0f, dy = (y + 0.5f) / (float)h * 2.0f - 1.0f;
          // The squared distance is halved to reach 1 at the corners. Strength 0.4 leaves about
          // 0.6 of the light there and 0.8 at the middle of a side; alpha is kept.
          float k = 1.0f - strength * std::min(1.0f, (dx * dx + dy * dy) * 0.5f);
          uint8_t* p = canvas.At(x, y);
          for (int i = 0; i < 3; i++) p[i] = Clamp8(p[i] * k);
        }
    } else if (c == "brushed") {
      // Brushed metal: every column lightened or darkened by its own
      // streak, with fine grain smeared down the column (a cylinder's
      // picture runs down its length, so the grain follows the length).
      if (!RECIPE_Numbers(l, 0, 2, v, error)) return false;
      const float strength = std::clamp(v[0], 0.0f, 1.0f);
      // One generator runs through all columns in turn, so the same seed gives another picture at
      // another height.
      uint32_t state = (uint32_t)v[1] * 2654435761u + 1u;
      auto noise = [&state]() {
        state = state * 214013u + 2531011u;
        return (float)((state >> 16) & 0x7FFF) / 16383.5f - 1.0f;
      };
      std::vector<float> grain((size_t)h);
      for (int x = 0; x < w; x++) {
        const float streak = noise();
        for (float& g : grain) g = noise();
        for (int y = 0; y < h; y++) {
          float smeared = 0;
          for (int k = -3; k <= 3; k++) smeared += grain[(size_t)((y + k + h) % h)];
          // The weights add up to 1, so f stays within 1 - strength to 1 + strength. The sum of
          // seven grains is divided down to their mean.
          const float f = 1.0f + strength * (0.6f * streak + 0.4f * smeared / 7.0f);
          uint8_t* p = canvas.At(x, y);
          for (int i = 0; i < 3; i++) p[i] = Clamp8(p[i] * f);
        }
      }
    } else if (c == "glow" || c == "ring") {
      // glow CX CY RADIUS FALLOFF R G B A: (1 - d / radius) ^ falloff.
      // ring CX CY RADIUS WIDTH R G B A: a soft band at the radius.
      if (!RECIPE_Numbers(l, 0, 8, v, error)) return false;
      // shape is the falloff for glow and the width for ring. The lower limits prevent a division
      // by zero.
      const float cx = v[0], cy = v[1], radius = std::max(v[2], 0.001f), shape = std::max(v[3], 0.001f);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
          float k;
          // Halfway out with a falloff of 2 this gives 0.25. A ring has no hard end: one width
          // from its radius about 0.37 remains.
          if (c == "glow") k = d < radius ? std::pow(1.0f - d / radius, shape) : 0.0f;
          else k = std::exp(-((d - radius) / shape) * ((d - radius) / shape));
          AddLight(canvas, x, y, v + 4, k);
        }
    } else if (c == "rays") {
      // rays CX CY LENGTH WIDTH COUNT ANGLE R G B A: thin rays from the
      // centre, fading along their length; the first at ANGLE degrees.
      if (!RECIPE_Numbers(l, 0, 10, v, error)) return false;
      const float cx = v[0], cy = v[1], length = std::max(v[2], 0.001f), width = std::max(v[3], 0.001f);
      const int count = std::clamp((int)v[4], 1, 64);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
          float k = 0.0f;
          for (int r = 0; r < count; r++) {
            // Rays are spread evenly over the full turn. Angle 0 points right and, as y runs down,
            // larger angles turn clockwise.
            const float angle = (v[5] + 360.0f * (float)r / (float)count) * 3.14159265f / 180.0f;
            // Turns the offset into the ray's own axes: the distance along it and the distance to
            // its side.
            const float along = dx * std::cos(angle) + dy * std::sin(angle);
            const float across = -dx * std::sin(angle) + dy * std::cos(angle);
            if (along < 0.0f || along > length) continue;
            const float fade = 1.0f - along / length;
            // Narrows the ray from its full width at the centre to 0.35 of it at the tip. Halfway
            // along, the width is 0.675 and the light on the axis 0.25.
            const float taper = width * (0.35f + 0.65f * fade);
            k += fade * fade * std::exp(-(across / taper) * (across / taper));
          }
          AddLight(canvas, x, y, v + 6, k);
        }
    } else if (c == "roundrect" || c == "roundgradient" || c == "roundframe") {
      const bool gradient = c == "roundgradient", frame = c == "roundframe";
      // All three begin with the rectangle and radius; roundframe puts its thickness before the
      // colour, and roundgradient has two colours.
      const size_t n = gradient ? 13 : frame ? 10 : 9;
      if (!RECIPE_Numbers(l, 0, n, v, error)) return false;
      const float* colour = v + (frame ? 6 : 5);
      const float thickness = frame ? v[5] : 0.0f;
      int x0, y0, x1, y1;
      if (!canvas.Clip(v, &x0, &y0, &x1, &y1)) continue;
      float m[4];
      for (int y = y0; y < y1; y++) {
        if (gradient) Mix(v + 5, v + 9, v[3] > 1 ? std::clamp((y - v[1]) / (v[3] - 1), 0.0f, 1.0f) : 0.0f, m);
        for (int x = x0; x < x1; x++) {
          const float d = RoundRectDistance(x + 0.5f, y + 0.5f, v, v[4]);
          float coverage = EdgeCoverage(d);
          // Takes away the same shape moved inwards by the thickness. At thickness 3, a distance
          // of -1 keeps 1 - 0 = 1, and -5 gives 1 - 1 = 0.
          if (frame) coverage -= EdgeCoverage(d + thickness);
          BlendCovered(canvas, x, y, gradient ? m : colour, coverage);
        }
      }
    } else if (c == "clouds") {
      // clouds CELLS OCTAVES SEED SHARPNESS R G B A: fractal noise, first
      // CELLS lattice cells across, each octave twice as fine and half as
      // strong, added as light (the noise's share above its middle, raised
      // to SHARPNESS); the picture tiles.
      if (!RECIPE_Numbers(l, 0, 8, v, error)) return false;
      // The limits also bound the shift below: 256 << 7 is 32768 cells.
      const int cells = std::clamp((int)v[0], 1, 256), octaves = std::clamp((int)v[1], 1, 8);
      const uint32_t seed = (uint32_t)v[2];
      const float sharpness = std::max(v[3], 0.01f);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          // The place is first pushed about by a coarse noise of its own, so
          // the lattice's rows and columns do not show.
          const float ux = (x + 0.5f) / (float)w * (float)cells, uy = (y + 0.5f) / (float)h * (float)cells;
          // Shifts the place by up to 0.8 of a cell either way. This noise has the same period as
          // the first octave, so the shifted picture still tiles.
          const float wx = (PeriodicNoise(ux, uy, cells, seed + 7777u) - 0.5f) * 1.6f;
          const float wy = (PeriodicNoise(ux, uy, cells, seed + 8888u) - 0.5f) * 1.6f;
          float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
          for (int o = 0; o < octaves; o++) {
            // The period doubles along with the coordinates, so each octave still meets itself at
            // the picture's edges.
            const int period = cells << o;
            const float fx = (ux + wx) * (float)(1 << o), fy = (uy + wy) * (float)(1 << o);
            sum += amplitude * PeriodicNoise(fx, fy, period, seed + (uint32_t)o * 101u);
            weight += amplitude;
            amplitude *= 0.5f;
          }
          // Dividing by weight brings the sum back to 0 to 1. Anything up to 0.35 gives no light,
          // and the rest is stretched to the full range: 0.675 becomes 0.5.
          const float k = std::max(0.0f, sum / weight - 0.35f) / 0.65f;
          AddLight(canvas, x, y, v + 4, std::pow(k, sharpness));
        }
    } else if (c == "stars") {
      // stars COUNT SEED SIZE R G B A: soft points of random brightness and
      // size about SIZE pixels, wrapping at the edges so the picture tiles.
      if (!RECIPE_Numbers(l, 0, 7, v, error)) return false;
      const int count = std::clamp((int)v[0], 0, 100000);
      const uint32_t seed = (uint32_t)v[1];
      const float size = std::max(v[2], 0.1f);
      for (int i = 0; i < count; i++) {
        // Everything about a star comes from its index and the seed, so a higher count adds stars
        // without moving the earlier ones.
        const float sx = Lattice(i, 1, seed) * (float)w, sy = Lattice(i, 2, seed) * (float)h;
        // The product of two random values makes bright stars rarer than faint ones.
        const float bright = 0.25f + 0.75f * Lattice(i, 3, seed) * Lattice(i, 4, seed);
        const float radius = size * (0.5f + Lattice(i, 5, seed));
        // At three radii the light is down to exp(-9), about 0.0001, so the cut does not show.
        const int reach = (int)std::ceil(radius * 3.0f);
        for (int dy = -reach; dy <= reach; dy++)
          for (int dx = -reach; dx <= reach; dx++) {
            const int px = (((int)sx + dx) % w + w) % w, py = (((int)sy + dy) % h + h) % h;
            // Uses the place before wrapping, so the part that reappears at the opposite edge
            // keeps its true distance from the star.
            const float ox = (float)((int)sx + dx) + 0.5f - sx, oy = (float)((int)sy + dy) + 0.5f - sy;
            const float k = bright * std::exp(-(ox * ox + oy * oy) / (radius * radius));
            AddLight(canvas, px, py, v + 3, k);
          }
      }
    } else if (c == "polygon") {
      // Four colour numbers and three corners make 10; x and y come in pairs, so the count must be
      // even.
      if (l.words.size() < 10 || l.words.size() % 2)
        return (*error = where + "polygon needs a colour and three corners or more", false);
      std::vector<float> numbers(l.words.size());
      if (!RECIPE_Numbers(l, 0, numbers.size(), numbers.data(), error)) return false;
      FillPolygon(canvas, std::vector<float>(numbers.begin() + 4, numbers.end()), numbers.data());
    } else if (c == "star") {
      if (!RECIPE_Numbers(l, 0, 9, v, error)) return false;
      const int points = (int)v[4];
      if (points < 3 || points > 64) return (*error = where + "a star has 3 to 64 points", false);
      std::vector<float> xy;
      for (int i = 0; i < 2 * points; i++) {
        const float radius = i % 2 ? v[3] : v[2];
        // Corners lie half a point apart and alternate between the radii v[2] and v[3]: 5 points
        // give 10 corners, 36 degrees apart.
        const float angle = 3.14159265f * (float)i / (float)points - 1.5707963f;   // the first point upwards
        xy.push_back(v[0] + radius * std::cos(angle));
        xy.push_back(v[1] + radius * std::sin(angle));
      }
      FillPolygon(canvas, xy, v + 5);
    } else if (c == "disc" || c == "radial") {
      const bool radial = c == "radial";
      if (!RECIPE_Numbers(l, 0, radial ? 11 : 7, v, error)) return false;
      // For radial, out runs from the first colour at the centre to the second at the rim.
      ForCircle(canvas, v[0], v[1], v[2], [&](int x, int y, float coverage, float out) {
        float m[4];
        if (radial) Mix(v + 3, v + 7, out, m);
        else std::copy(v + 3, v + 7, m);
        BlendCovered(canvas, x, y, m, coverage);
      });
    } else if (c == "cut") {
      if (!RECIPE_Numbers(l, 0, 3, v, error)) return false;
      ForCircle(canvas, v[0], v[1], v[2], [&](int x, int y, float coverage, float) {
        uint8_t* p = canvas.At(x, y);
        // Only the alpha is reduced, so the colour stays under the hole: 200 at half coverage
        // becomes 100.
        p[3] = Clamp8(p[3] * (1.0f - coverage));
      });
    } else if (c == "text") {
      // Eight numbers, the face and at least one word.
      if (l.words.size() < 10) return (*error = where + "text needs a place, size, spacing, colour, face and words", false);
      if (!RECIPE_Numbers(l, 0, 8, v, error)) return false;
      if (!DrawText(canvas, v, l, error)) return false;
    } else {
      return (*error = where + "unknown command " + c, false);
    }
  }
  // Reached without a size only when the recipe has no commands, since any other first command is
  // refused above.
  if (!image->width) return (*error = "the recipe gives no size", false);
  return true;
}
