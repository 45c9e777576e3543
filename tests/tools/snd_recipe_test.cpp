// The sound generator's recipes: the length, rate, level and pitch asked
// for, the same samples every time, and a mistake refused with its line.
#include "tools/lib/snd_recipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, s.size()); i++) peak = std::max(peak, std::abs((int)s[i]));
  return peak;
}

// Rising zero crossings in a stretch: the pitch of a plain wave.
int Crossings(const std::vector<int16_t>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; i++) n += s[i - 1] < 0 && s[i] >= 0;
  return n;
}

TEST(SndRecipe, LengthRateLevelAndPitch) {
  int rate = 0;
  std::vector<int16_t> s;
  std::string error;
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 0.5\ntone 400\nvolume 0.5\n", &rate, &s, &error)) << error;
  EXPECT_EQ(rate, 8000);
  ASSERT_EQ(s.size(), 4000u);
  EXPECT_NEAR(Peak(s), 16384, 2);   // the peak is the volume
  EXPECT_NEAR(Crossings(s, 0, 2000), 100, 1);
  EXPECT_LT(std::abs((int)s.back()), 200);   // faded out at the very end: no click

  // A slide ends at the second pitch; a decay leaves the end quieter.
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 1\ntone 200 800\ndecay 0.3\n", &rate, &s, &error)) << error;
  // 200 Hz * 4^(i / n): about 209 Hz over the first eighth, 735 Hz over the last.
  EXPECT_NEAR(Crossings(s, 0, 1000), 26, 2);
  EXPECT_NEAR(Crossings(s, 7000, 8000), 92, 3);
  EXPECT_LT(Peak(s, 7000, 7900), Peak(s, 0, 800) / 4);
}

TEST(SndRecipe, TheSameRecipeGivesTheSameSamples) {
  const char* recipe = "length 0.05\nwave square\ntone 1000\nnoise 0.3\nattack 0.01\n";
  int rate = 0;
  std::vector<int16_t> a, b;
  std::string error;
  ASSERT_TRUE(SNDR_Render(recipe, &rate, &a, &error)) << error;
  ASSERT_TRUE(SNDR_Render(recipe, &rate, &b, &error)) << error;
  EXPECT_EQ(rate, 22050);   // the default
  EXPECT_EQ(a, b);
  EXPECT_LT(Peak(a, 0, 20), Peak(a, 300, 600));   // the attack fades in
}

TEST(SndRecipe, FiltersTremoloAndLoops) {
  int rate = 0;
  std::vector<int16_t> bright, dull;
  std::string error;
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 0.5\nwave square\ntone 50\nnoise 1\n", &rate, &bright, &error)) << error;
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 0.5\nwave square\ntone 50\nnoise 1\nlowpass 200\n", &rate, &dull, &error))
      << error;
  // The low-pass keeps the slow square and smooths the noise off it: far
  // smaller steps from sample to sample.
  auto roughness = [](const std::vector<int16_t>& s) {
    double sum = 0;
    for (size_t i = 1; i < s.size(); i++) sum += std::abs((int)s[i] - (int)s[i - 1]);
    return sum / (double)s.size();
  };
  EXPECT_LT(roughness(dull) * 4, roughness(bright));

  // A tremolo of depth 1 at 4 Hz: loud at every quarter second, silent between.
  std::vector<int16_t> wobble;
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 1\ntone 400\ntremolo 4 1\n", &rate, &wobble, &error)) << error;
  EXPECT_LT(Peak(wobble, 980, 1020), 500);
  EXPECT_GT(Peak(wobble, 1900, 2100), 15000);

  // A loop's end runs on into its start; without loop the end fades to nothing.
  std::vector<int16_t> hum;
  ASSERT_TRUE(SNDR_Render("rate 8000\nlength 0.5\nnoise 1\nlowpass 300\nloop 0.05\n", &rate, &hum, &error)) << error;
  ASSERT_EQ(hum.size(), 4000u);
  EXPECT_LT(std::abs((int)hum.front() - (int)hum.back()), roughness(hum) * 6 + 50);
  EXPECT_GT(Peak(hum, 3990, 4000), 100);   // no fade at the end
  EXPECT_FALSE(SNDR_Render("length 1\nloop 2\n", &rate, &hum, &error));
  EXPECT_EQ(error, "line 2: loop must be above 0 and at most 1 second");
  EXPECT_FALSE(SNDR_Render("length 1\nlowpass 0\n", &rate, &hum, &error));
  EXPECT_EQ(error, "line 2: lowpass must be above 0 Hz");
}

TEST(SndRecipe, MistakesNameTheirLine) {
  struct Case {
    const char* recipe;
    const char* error;
  };
  const Case cases[] = {
      {"", "the recipe gives no length"},
      {"tone 400\n", "the recipe gives no length"},
      {"length 0\n", "line 1: length must be above 0 and at most 10 seconds"},
      {"length 11\n", "line 1: length must be above 0 and at most 10 seconds"},
      {"length 1\nrate 100\n", "line 2: rate must be 8000 to 96000"},
      {"length 1\ntone 0\n", "line 2: tone must be above 0 Hz"},
      {"length 1\ntone\n", "line 2: tone needs 1 numbers"},
      {"length 1\nwave noise\n", "line 2: wave must be sine, square, triangle or saw"},
      {"length 1\n# fine\nharmonic 2\n", "line 3: harmonic needs 2 numbers"},
      {"length one\n", "line 1: \"one\" is not a number"},
      {"length 1\nreverb 2\n", "line 2: unknown command reverb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    int rate = 0;
    std::vector<int16_t> s;
    std::string error;
    EXPECT_FALSE(SNDR_Render(c.recipe, &rate, &s, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
