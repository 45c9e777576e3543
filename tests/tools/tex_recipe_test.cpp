// The texture generator's recipes: drawing commands give the pixels they
// describe, and a mistake in a recipe is refused with its line named.
#include "tools/lib/tex_recipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "(" << p.r << " " << p.g << " " << p.b << " " << p.a << ")";
}

Pixel At(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.pixels.data() + ((size_t)y * (size_t)image.width + (size_t)x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(TexRecipe, CommandsDrawInOrder) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 8 4   # a comment\r\n"
                          "fill 10 20 30 255\n"
                          "rect 6 2 10 10 200 0 0 255\n"      // cut at the image's edge
                          "frame 0 0 4 4 1 0 0 255 255\n"
                          "hgradient 4 0 3 1 0 0 0 255 200 100 0 255\n",
                          &image, &error))
      << error;
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 4);
  ASSERT_EQ(image.pixels.size(), 8u * 4u * 4u);
  EXPECT_EQ(At(image, 5, 3), (Pixel{10, 20, 30, 255}));   // the fill
  EXPECT_EQ(At(image, 7, 3), (Pixel{200, 0, 0, 255}));    // the rectangle
  EXPECT_EQ(At(image, 6, 1), (Pixel{10, 20, 30, 255}));   // above it
  EXPECT_EQ(At(image, 0, 0), (Pixel{0, 0, 255, 255}));    // the frame's outline
  EXPECT_EQ(At(image, 3, 2), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(image, 1, 1), (Pixel{10, 20, 30, 255}));   // inside it
  EXPECT_EQ(At(image, 4, 0), (Pixel{0, 0, 0, 255}));      // the gradient's ends and middle
  EXPECT_EQ(At(image, 5, 0), (Pixel{100, 50, 0, 255}));
  EXPECT_EQ(At(image, 6, 0), (Pixel{200, 100, 0, 255}));
}

TEST(TexRecipe, BlendedCommandsMixWithWhatIsThere) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 4 4\nfill 0 0 0 0\ngrid 2 255 255 255 128\n", &image, &error)) << error;
  EXPECT_EQ(At(image, 0, 1), (Pixel{128, 128, 128, 128}));   // on a grid line
  EXPECT_EQ(At(image, 1, 1), (Pixel{0, 0, 0, 0}));           // between lines
  ASSERT_TRUE(TEXR_Render("size 4 4\nfill 200 100 50 255\nvignette 1\n", &image, &error)) << error;
  EXPECT_LT(At(image, 0, 0).r, At(image, 1, 1).r);   // darker towards the corner
  EXPECT_EQ(At(image, 0, 0).a, 255);
}

TEST(TexRecipe, ShapesHaveSmoothEdges) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 32 32\nroundrect 0 0 32 32 8 255 0 0 255\n", &image, &error)) << error;
  EXPECT_EQ(At(image, 16, 16), (Pixel{255, 0, 0, 255}));   // inside
  EXPECT_EQ(At(image, 16, 0), (Pixel{255, 0, 0, 255}));    // along a straight edge
  EXPECT_EQ(At(image, 0, 0).a, 0);                         // the rounded corner is cut away
  const int edge = At(image, 2, 2).a;                      // on the corner's curve: partly covered
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);

  ASSERT_TRUE(TEXR_Render("size 32 32\nroundframe 0 0 32 32 8 3 0 255 0 255\n", &image, &error)) << error;
  EXPECT_EQ(At(image, 16, 1).a, 255);                      // on the rim
  EXPECT_EQ(At(image, 16, 16).a, 0);                       // the inside stays clear

  ASSERT_TRUE(TEXR_Render("size 32 32\nroundgradient 0 0 32 32 4 0 0 0 255 0 0 248 255\n", &image, &error)) << error;
  EXPECT_LT(At(image, 16, 2).b, 30);
  EXPECT_GT(At(image, 16, 29).b, 220);

  // A triangle: full inside, clear outside, a share of the pixels its edge crosses.
  ASSERT_TRUE(TEXR_Render("size 16 16\npolygon 255 255 255 255 0 0 16 0 0 16\n", &image, &error)) << error;
  EXPECT_EQ(At(image, 2, 2).a, 255);
  EXPECT_EQ(At(image, 14, 14).a, 0);
  EXPECT_GT(At(image, 8, 7).a, 0);
  EXPECT_LT(At(image, 8, 7).a, 255);

  ASSERT_TRUE(TEXR_Render("size 64 64\nstar 32 32 30 12 5 255 255 255 255\n", &image, &error))
      << error;
  EXPECT_EQ(At(image, 32, 32).a, 255);
  EXPECT_EQ(At(image, 32, 8).a, 255);    // the first point stands upwards
  EXPECT_EQ(At(image, 32, 62).a, 0);     // between the two lower points
}

// Brushed metal: columns differ from one another by their streaks, down a
// column the grain is smeared, the image's brightness stays about the same,
// and the same seed gives the same pixels.
TEST(TexRecipe, BrushedStreaksRunDownTheColumns) {
  auto render = [](const char* recipe) {
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(TEXR_Render(recipe, &image, &error)) << error;
    return image;
  };
  const RgbaImage a = render("size 64 64\nfill 100 100 100 255\nbrushed 0.5 3");
  const RgbaImage again = render("size 64 64\nfill 100 100 100 255\nbrushed 0.5 3");
  const RgbaImage other = render("size 64 64\nfill 100 100 100 255\nbrushed 0.5 4");
  EXPECT_EQ(a.pixels, again.pixels);
  EXPECT_NE(a.pixels, other.pixels);
  double total = 0, alongRows = 0, acrossRows = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      total += At(a, x, y).r;
      alongRows += std::abs(At(a, x, y).r - At(a, (x + 1) % 64, y).r);
      acrossRows += std::abs(At(a, x, y).r - At(a, x, (y + 1) % 64).r);
      EXPECT_EQ(At(a, x, y).r, At(a, x, y).b);   // grey stays grey
      EXPECT_EQ(At(a, x, y).a, 255);
    }
  EXPECT_NEAR(total / (64 * 64), 100.0, 5.0);
  EXPECT_GT(alongRows, 3 * acrossRows);
}

// Glowing sprites: light is added where the shape is and nowhere else, and
// the alpha follows it.
TEST(TexRecipe, LightCommandsAddGlowsRingsAndRays) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 32 32\nglow 16 16 10 1 200 100 50 255\n", &image, &error)) << error;
  const Pixel centre = At(image, 16, 16), half = At(image, 21, 16), outside = At(image, 28, 16);
  EXPECT_GT(centre.r, 180);
  EXPECT_NEAR(half.r, 100, 12) << "linear falloff: half the light half way out";
  EXPECT_NEAR(half.g * 2, half.r, 2) << "the colour keeps its hue";
  EXPECT_EQ(outside, (Pixel{0, 0, 0, 0}));
  EXPECT_GT(centre.a, half.a);
  // Added, not painted over: two glows make the middle brighter.
  RgbaImage twice;
  ASSERT_TRUE(TEXR_Render("size 32 32\nglow 16 16 10 1 100 0 0 255\nglow 16 16 10 1 100 0 0 255\n", &twice, &error));
  EXPECT_GT(At(twice, 16, 16).r, At(image, 16, 16).r - 10);
  EXPECT_GT(At(twice, 18, 16).r, 140);

  ASSERT_TRUE(TEXR_Render("size 32 32\nring 16 16 10 2 255 255 255 255\n", &image, &error)) << error;
  EXPECT_GT(At(image, 26, 16).r, 200) << "on the ring";
  EXPECT_LT(At(image, 16, 16).r, 5) << "its middle stays dark";
  EXPECT_LT(At(image, 31, 16).r, 40);

  ASSERT_TRUE(TEXR_Render("size 32 32\nrays 16.5 16.5 15 1 4 0 255 255 255 255\n", &image, &error)) << error;
  EXPECT_GT(At(image, 20, 16).r, 100) << "along a ray";
  EXPECT_GT(At(image, 16, 20).r, 100) << "the next ray a quarter turn on";
  EXPECT_LT(At(image, 20, 20).r, 10) << "between rays";
  EXPECT_LT(At(image, 30, 16).r, At(image, 20, 16).r) << "fading outwards";

  EXPECT_FALSE(TEXR_Render("size 8 8\nglow 1 2 3\n", &image, &error));
  EXPECT_EQ(error, "line 2: glow needs 8 numbers");
  EXPECT_FALSE(TEXR_Render("size 8 8\nrays 1 2 3 4 5 6 7 8 9\n", &image, &error));
  EXPECT_EQ(error, "line 2: rays needs 10 numbers");
}

TEST(TexRecipe, CloudsAndStarsTileAndComeOutTheSameEveryTime) {
  const std::string recipe = "size 64 32\nfill 0 0 20 255\nclouds 3 4 7 1.5 200 100 255 255\nstars 40 9 1.2 255 255 255 255\n";
  RgbaImage a, b;
  std::string error;
  ASSERT_TRUE(TEXR_Render(recipe, &a, &error)) << error;
  ASSERT_TRUE(TEXR_Render(recipe, &b, &error)) << error;
  EXPECT_EQ(a.pixels, b.pixels);
  // The clouds wrap: the last column runs on into the first, as the middle
  // columns run on into each other.
  auto step = [&a](int x0, int x1) {
    int most = 0;
    for (int y = 0; y < a.height; y++) {
      const Pixel p = At(a, x0, y), q = At(a, x1, y);
      most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
    return most;
  };
  RgbaImage clouds;
  ASSERT_TRUE(TEXR_Render("size 64 64\nfill 0 0 0 255\nclouds 2 3 5 1 255 255 255 255\n", &clouds, &error)) << error;
  a = clouds;
  int middle = 0;
  for (int x = 1; x < 63; x++) middle = std::max(middle, step(x, x + 1));
  EXPECT_LE(step(63, 0), middle + 2);
  EXPECT_GT(middle, 0);
  // Somewhere bright, somewhere dark.
  int lightest = 0, darkest = 255;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      lightest = std::max(lightest, At(clouds, x, y).r);
      darkest = std::min(darkest, At(clouds, x, y).r);
    }
  EXPECT_GT(lightest, 100);
  EXPECT_LT(darkest, 30);
  // Stars are points on the dark: a few bright pixels, most left as they were.
  RgbaImage stars;
  ASSERT_TRUE(TEXR_Render("size 64 64\nfill 0 0 0 255\nstars 12 3 0.8 255 255 255 255\n", &stars, &error)) << error;
  int lit = 0, bright = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      lit += At(stars, x, y).r > 8;
      bright += At(stars, x, y).r > 60;
    }
  EXPECT_GE(bright, 6);
  EXPECT_LT(lit, 64 * 64 / 10);
  EXPECT_FALSE(TEXR_Render("size 4 4\nclouds 1 2 3\n", &stars, &error));
  EXPECT_EQ(error, "line 2: clouds needs 8 numbers");
}

TEST(TexRecipe, DiscsFillCutsClearAndRadialsShade) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 20 20\ndisc 10 10 7.5 255 0 0 255\ncut 10 10 3\n", &image, &error)) << error;
  EXPECT_EQ(At(image, 15, 10), (Pixel{255, 0, 0, 255}));   // inside the disc
  EXPECT_EQ(At(image, 1, 1).a, 0);                         // outside it
  EXPECT_EQ(At(image, 10, 10).a, 0);                       // in the cut
  EXPECT_EQ(At(image, 10, 10).r, 255);                     // the colour stays, only clear
  const Pixel rim = At(image, 17, 10);                     // the edge: partly covered
  EXPECT_GT(rim.a, 0);
  EXPECT_LT(rim.a, 255);
  ASSERT_TRUE(TEXR_Render("size 21 21\nfill 0 0 0 255\nradial 10 10 10 200 100 0 255 0 0 200 255\n", &image,
                          &error))
      << error;
  const Pixel centre = At(image, 10, 10), half = At(image, 15, 10);
  EXPECT_GT(centre.r, 180);
  EXPECT_LT(centre.b, 30);
  EXPECT_GT(half.b, 60);
  EXPECT_LT(half.r, centre.r);
}

TEST(TexRecipe, TextIsDrawnCentredOnItsPlace) {
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(TEXR_Render("size 200 60\ntext 100 44 32 2 255 255 255 255 DejaVuSans-Bold.ttf HI THERE\n", &image,
                          &error))
      << error;
  int left = 200, right = -1, top = 60, bottom = -1;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 200; x++)
      if (At(image, x, y).a > 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no ink";
  EXPECT_NEAR((left + right) / 2.0, 100.0, 3.0);   // centred across
  EXPECT_LE(bottom, 44);                           // sitting on its baseline
  EXPECT_NEAR(bottom - top, 23, 3);                // capitals of a 32-pixel face
  EXPECT_GT(right - left, 100);                    // both words, the blank between them
}

TEST(TexRecipe, MistakesNameTheirLine) {
  struct Case {
    const char* recipe;
    const char* error;
  };
  const Case cases[] = {
      {"", "the recipe gives no size"},
      {"# only a comment\n", "the recipe gives no size"},
      {"fill 1 2 3 4\n", "line 1: the recipe must start with size"},
      {"size 4 4\nsize 4 4\n", "line 2: size given twice"},
      {"size 0 4\n", "line 1: size must be 1 to 4096 pixels"},
      {"size 5000 4\n", "line 1: size must be 1 to 4096 pixels"},
      {"size 4 4\n\nfill 1 2 3\n", "line 3: fill needs 4 numbers"},
      {"size 4 4\nfill 1 2 x 4\n", "line 2: \"x\" is not a number"},
      {"size 4 4\nfill 1 2 3 4,\n", "line 2: \"4,\" is not a number"},
      {"size 4 4\ncircle 1 1 1\n", "line 2: unknown command circle"},
      {"size 4 4\npolygon 1 2 3 4 0 0 1 1\n", "line 2: polygon needs a colour and three corners or more"},
      {"size 4 4\nstar 2 2 2 1 2 0 0 0 255\n", "line 2: a star has 3 to 64 points"},
      {"size 4 4\nroundframe 0 0 4 4 1 1 1 1 1\n", "line 2: roundframe needs 10 numbers"},
      {"size 4 4\ndisc 2 2 1 255 0 0\n", "line 2: disc needs 7 numbers"},
      {"size 4 4\nradial 2 2 1 255 0 0 255 0 0 0\n", "line 2: radial needs 11 numbers"},
      {"size 4 4\ncut 2 2\n", "line 2: cut needs 3 numbers"},
      {"size 4 4\ntext 2 3 4 0 255 255 255 255 DejaVuSans.ttf\n",
       "line 2: text needs a place, size, spacing, colour, face and words"},
      {"size 4 4\ntext 2 3 4 0 255 255 255 255 NoSuchFace.ttf HELLO\n", "line 2: no font NoSuchFace.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(TEXR_Render(c.recipe, &image, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
