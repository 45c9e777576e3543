// Background layers: their level-file tags read and written, the colour
// modes, the grid and its animations, the scrolls over frames, the texture
// and its fallback, what is drawn when, the fog, the store and the presets.
#include "scenery/bg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "scenery/scenery_fixture.h"

namespace {

using scenerytest::asked;

// The base SetUp runs first so that the camera set here is the one the tests see: at the origin,
// looking along +y with z up. The helpers are static, so lambdas without captures can call them
// too.
class BgTest : public scenerytest::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    ViewCamera.eye = Vector{0, 0, 0};
    ViewCamera.direction = Vector{0, 1, 0};
    ViewCamera.up = Vector{0, 0, 1};
  }

  // The image is built in memory, so no file is needed. The tests take a result of 0 as a failed
  // load.
  static int32_t LoadTexture(const char* name) {
    const std::vector<uint8_t> ppm = render_fixture::SolidPPM(4, 4, 40, 60, 120);
    return TEX_Load(name, ppm.data(), (int32_t)ppm.size());
  }

  // What a material has queued this frame, vertex by vertex.
  static std::vector<PNCT_Vect> Queued(const char* material) {
    // Walks the material's chain of quad buffers and copies only the used part of each. A material
    // without buffers gives an empty list, so the tests can count vertices without checking first
    // that it exists. One drawn layer gives 20 cells of 6 vertices, 120 in all.
    std::vector<PNCT_Vect> out;
    MRM_QuadPNCT* m = MTL_GetQuadPNCT(MTL_Find(material));
    for (QuadBuffer_PNCT* b = m ? m->head : nullptr; b; b = b->next)
      out.insert(out.end(), b->vertices, b->vertices + b->used);
    return out;
  }

  // The state cache holds floats as their raw 32 bits; copying the bytes gets the value back,
  // where a cast would convert the integer.
  static float StateFloat(uint32_t state) {
    float f;
    std::memcpy(&f, &StateCache.renderStates[state], sizeof f);
    return f;
  }

  // Reads the environment of a level text: the kind and background tags.
  static bool Read(const std::string& body) {
    // The body stands between a fixed header and the closing CAM, DIM and END lines, so a case
    // needs to give only the tags it is about.
    const std::string text = "PUZZLE1.000000\n\n" + body + "CAM 0.150000 2.500000 DIM 1 1\nEND\n";
    return LEVEL_ReadText(text.data(), text.size(), true, LevelSource::Player, "test");
  }

  // The background part of what a level file would get.
  static std::string Written() {
    // The second block is written only for a merge mode other than 0, so a second layer that is
    // not in use leaves no trace in the text.
    std::string out;
    BG_Write(out, BgLayers[0]);
    if (BgMergeMode != 0) {
      out += "BG2 " + std::to_string(BgMergeMode) + "\n";
      BG_Write(out, BgLayers[1]);
    }
    return out;
  }
};

/*---- the level file's tags ----*/

const char* kDefaults =
    "BTEX BG00\nBSC 2.000000 2.000000 0.000000\nBANIM 0 1.000000 1.000000\nBMOV 0.000000 0.000000\n"
    "BFOG 600.000000 0.000000 0.000000 0.000000\n"
    "BRGBS 0 0.500000 0.500000 0.500000 0 0.500000 0.500000 0.500000\nCBS 1.500000\nEFOG 0.000000\n"
    "FNEAR -100.000000\nPAR 1.000000\n";

TEST_F(BgTest, TagsAreReadIntoTheLayersAndWrittenBackInTheirOrder) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // These values differ from the defaults in nearly all tags, so a tag that was dropped or put
  // into the wrong layer shows up in the written text.
  const std::string second =
      "BTEX STARS\nBSC 3.000000 1.500000 0.250000\nBANIM 6 0.300000 0.500000\nBMOV -0.020000 0.010000\n"
      "BFOG 400.000000 0.100000 0.200000 0.300000\n"
      "BRGBS 0 0.200000 0.300000 0.400000 4 0.900000 0.800000 0.700000\nCBS 0.700000\nEFOG 0.500000\n"
      "FNEAR -50.000000\nPAR 0.500000\nBVCLAMP\n";
  // The expected text of the last case is made from kDefaults: the search finds the second
  // colour's mode, the only \" 0\" followed by three values and then CBS, and replaces those two
  // characters with \" 5\".
  const std::vector<Case> cases = {
      {"no tags at all", "", kDefaults},
      {"the defaults", kDefaults, kDefaults},
      {"merge 0 writes no second block", std::string(kDefaults) + "BG2 0\n" + second, kDefaults},
      {"merge 2 with the second layer's values", std::string(kDefaults) + "BG2 2\n" + second,
       std::string(kDefaults) + "BG2 2\n" + second},
      {"v-clamp", std::string(kDefaults) + "BVCLAMP\n", std::string(kDefaults) + "BVCLAMP\n"},
      {"retired colour mode 3 is read as PULSE",
       "BRGBS 1 0.1 0.2 0.3 3 0.4 0.5 0.6\n",
       "BTEX BG00\nBSC 2.000000 2.000000 0.000000\nBANIM 0 1.000000 1.000000\nBMOV 0.000000 0.000000\n"
       "BFOG 600.000000 0.000000 0.000000 0.000000\n"
       "BRGBS 1 0.100000 0.200000 0.300000 1 0.400000 0.500000 0.600000\nCBS 1.500000\nEFOG 0.000000\n"
       "FNEAR -100.000000\nPAR 1.000000\n"},
      {"retired colour mode 6 is read as BLINK", "BRGBS 0 0.5 0.5 0.5 6 0.5 0.5 0.5\n",
       std::string(kDefaults).replace(std::string(kDefaults).find(" 0 0.500000 0.500000 0.500000\nCBS"), 2, " 5")},
  };
  // The cases share the same layers. The v-clamp case follows one with merge 2 and expects no
  // second block, so a read must start from the defaults and not from what the last one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Read(c.in)) << LEVEL_RefusalText();
    EXPECT_EQ(Written(), c.out);
  }
}

TEST_F(BgTest, NamesTheEditorLooksUpStayInsideTheirTables) {
  // An animation type or merge mode from a player's file indexes the
  // editor's name tables: clamped on reading.
  ASSERT_TRUE(Read("BANIM 12 1 1\nBG2 9\nBANIM -3 1 1\n"));
  // 12 is cut to 6, the last animation, and merge mode 9 to 4. The BANIM after the BG2 tag belongs
  // to the second layer, where -3 becomes 0.
  EXPECT_EQ(BgLayers[0].animType, 6);
  EXPECT_EQ(BgMergeMode, 4);
  EXPECT_EQ(BgLayers[1].animType, 0);
  EXPECT_STREQ(BG_AnimNames[BgLayers[0].animType], "ROTATE");
  EXPECT_STREQ(BG_MergeNames[BgMergeMode], "INTENSIFY");
  // Each name table has an empty entry just past its last name, at the index given by its count.
  EXPECT_STREQ(BG_MergeNames[BG_MERGE_COUNT], "");
  EXPECT_STREQ(BG_AnimNames[BG_ANIM_COUNT], "");
  EXPECT_STREQ(BG_ColourNames[BG_COLOUR_COUNT], "");
  // The retired mode keeps its place in the table, so the names after it still match their
  // numbers.
  EXPECT_STREQ(BG_ColourNames[3], "GONE");
  // A colour mode is kept as read: the drawing tints any other value white.
  ASSERT_TRUE(Read("BRGBS 0 0.5 0.5 0.5 42 0.5 0.5 0.5\n"));
  EXPECT_EQ(BgLayers[0].colourMode, 42);
}

TEST_F(BgTest, ATypedNameWithBlanksStaysOneWordAndReadsBack) {
  // A tag's value ends at a blank, so a name with blanks would be read back cut short. The space
  // and the tab each become an underscore.
  BG_SetTextureName(&BgLayers[0], "MY BG\tTWO");
  EXPECT_STREQ(BgLayers[0].texture, "MY_BG_TWO");
  const std::string written = Written();
  EXPECT_NE(written.find("BTEX MY_BG_TWO\n"), std::string::npos);
  ASSERT_TRUE(Read(written)) << LEVEL_RefusalText();
  EXPECT_STREQ(BgLayers[0].texture, "MY_BG_TWO");
  // A name that is too long is cut to 31 characters instead of running past its field.
  BG_SetTextureName(&BgLayers[0], std::string(40, 'A').c_str());
  EXPECT_EQ(std::strlen(BgLayers[0].texture), 31u);
}

/*---- colours ----*/

TEST_F(BgTest, ColourModesTintAtTheClock) {
  BgLayer layer;
  LEVEL_BgDefaults(&layer);
  const float c1[3] = {0.2f, 0.4f, 0.6f}, c2[3] = {1.0f, 0.0f, 0.5f};
  std::memcpy(layer.colour1, c1, sizeof c1);
  std::memcpy(layer.colour2, c2, sizeof c2);
  layer.colourSpeed = 2.0f;
  struct Case {
    const char* what;
    int mode;
    float clock;
    float r, g, b;
  };
  // The weight of the second colour in PULSE, with speed 2 and clock 0.5: (cos 1 + 1) / 2 is about
  // 0.77, which takes red from 0.2 to about 0.82. At clock 0 the weight is 1 and the second colour
  // shows in full.
  const float k = (std::cos(2.0f * 0.5f) + 1.0f) / 2.0f;
  // In the colorful mode each channel runs at its own rate, 0.7, 0.9 and -1.2 times the speed, and
  // green uses the sine, so the channels drift apart.
  const float kr = (std::cos(0.7f * 2.0f * 0.5f) + 1.0f) / 2.0f;
  const float kg = (std::sin(0.9f * 2.0f * 0.5f) + 1.0f) / 2.0f;
  const float kb = (std::cos(-1.2f * 2.0f * 0.5f) + 1.0f) / 2.0f;
  const Case cases[] = {
      {"not used", 0, 0.5f, 0.2f, 0.4f, 0.6f},
      {"blend", 7, 0.5f, 0.2f, 0.4f, 0.6f},
      {"pulse", 1, 0.5f, 0.2f + k * 0.8f, 0.4f - k * 0.4f, 0.6f - k * 0.1f},
      {"pulse at its start", 1, 0.0f, 1.0f, 0.0f, 0.5f},
      {"colorful", 4, 0.5f, 0.2f + kr * 0.8f, 0.4f - kg * 0.4f, 0.6f - kb * 0.1f},
      {"blink, odd", 5, 0.6f, 0.2f, 0.4f, 0.6f},    // int(2 x 0.6) = 1
      {"blink, even", 5, 1.1f, 1.0f, 0.0f, 0.5f},   // int(2.2) = 2
      {"a retired mode", 2, 0.5f, 1.0f, 1.0f, 1.0f},
      {"unknown", 42, 0.5f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    layer.colourMode = c.mode;
    float rgb[3];
    BG_ModeColour(layer, c.clock, rgb);
    EXPECT_NEAR(rgb[0], c.r, 1e-5f) << c.what;
    EXPECT_NEAR(rgb[1], c.g, 1e-5f) << c.what;
    EXPECT_NEAR(rgb[2], c.b, 1e-5f) << c.what;
  }
  // The defaults' grey 0.5 packs to 127.
  EXPECT_EQ(COLOUR_FromRGBA(0.5f, 0.5f, 0.5f, 1.0f).r, 127);
}

/*---- the grid ----*/

TEST_F(BgTest, TheGridSpansTheViewAtItsDistance) {
  BgLayer layer;
  LEVEL_BgDefaults(&layer);
  layer.xScale = 3.0f;
  layer.yScale = 1.5f;
  BgGrid grid;
  // The arguments after the layer are the right, forward and up axes, the distance, the animation
  // phase and the two draws that RANDOM uses.
  BG_BuildGrid(layer, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}, 380.0f, 0.0f, 0.0f, 0.0f, &grid);
  vecexpect::ExpectVecEq(grid.position[0][0], Vector{-300, 380, -200});
  vecexpect::ExpectVecEq(grid.position[4][5], Vector{300, 380, 200});
  // The grid has 5 rows and 6 columns over 600 by 400 units, so the steps are 120 and 100: column
  // 3 lies at -300 + 360 = 60 and row 2 at -200 + 200 = 0.
  vecexpect::ExpectVecEq(grid.position[2][3], Vector{60, 380, 0});
  // u runs from -xs in the first column to -2 xs in the last, and v from ys in the first row down
  // to 0. That puts the centre for this layer at (-4.5, 0.75).
  EXPECT_FLOAT_EQ(grid.u[0][0], -3.0f);
  EXPECT_FLOAT_EQ(grid.v[0][0], 1.5f);
  EXPECT_FLOAT_EQ(grid.u[4][5], -6.0f);
  EXPECT_FLOAT_EQ(grid.v[4][5], 0.0f);

  // Animations about the centre (-1.5 xs, 0.5 ys); at these phases SCALE and
  // ROTATE leave every coordinate where it was.
  BgGrid still = grid;
  struct Case {
    int type;
    float q;
    bool changes;
  };
  // SCALE is at rest at pi/2, where its cosine is 0, and ROTATE at 0, where it has not turned yet.
  // The phase at rest thus depends on the type, and a phase of 0 does not stop all animations.
  const Case cases[] = {{BG_ANIM_SCALE, MATH_PI / 2.0f, false}, {BG_ANIM_ROTATE, 0.0f, false},
                        {BG_ANIM_ROCK, MATH_PI / 2.0f, false}, {BG_ANIM_PINCH, MATH_PI, true},
                        {BG_ANIM_WARP, 0.0f, true},            {BG_ANIM_SCALE, 0.0f, true},
                        {BG_ANIM_ROTATE, 1.0f, true}};
  for (const Case& c : cases) {
    layer.animType = c.type;
    BgGrid moved;
    BG_BuildGrid(layer, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}, 380.0f, c.q, 0.0f, 0.0f, &moved);
    // The largest shift of any vertex. One moved vertex is enough for a case that changes, while a
    // case at rest must hold for all of them.
    float most = 0.0f;
    for (int j = 0; j < BG_ROWS; j++)
      for (int i = 0; i < BG_COLUMNS; i++)
        most = std::fmax(most, std::fabs(moved.u[j][i] - still.u[j][i]) + std::fabs(moved.v[j][i] - still.v[j][i]));
    if (c.changes) EXPECT_GT(most, 0.01f) << BG_AnimNames[c.type];
    else EXPECT_LT(most, 1e-5f) << BG_AnimNames[c.type];
  }
  // SCALE grows the offsets from the centre by 1 + 0.1 s cos q.
  layer.animType = BG_ANIM_SCALE;
  layer.animScale = 2.0f;
  BgGrid scaled;
  BG_BuildGrid(layer, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}, 380.0f, 0.0f, 0.0f, 0.0f, &scaled);
  // The factor is 1 + 0.1 x 2 x cos 0 = 1.2. The corner is 1.5 from the centre in u, so it moves
  // out to 1.8 and u becomes -2.7; v goes from 1.5 to 1.65.
  EXPECT_NEAR(scaled.u[0][0], -4.5f + (-3.0f + 4.5f) * 1.2f, 1e-5f);
  EXPECT_NEAR(scaled.v[0][0], 0.75f + (1.5f - 0.75f) * 1.2f, 1e-5f);
  // RANDOM shakes the whole layer by a tenth of its draws.
  layer.animType = BG_ANIM_RANDOM;
  BgGrid shaken;
  BG_BuildGrid(layer, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}, 380.0f, 0.0f, 0.5f, 0.25f, &shaken);
  // The draws 0.5 and 0.25 become shifts of 0.05 in u and 0.025 in v.
  EXPECT_FLOAT_EQ(shaken.u[3][2], still.u[3][2] + 0.05f);
  EXPECT_FLOAT_EQ(shaken.v[3][2], still.v[3][2] + 0.025f);
}

/*---- drawing ----*/

TEST_F(BgTest, LayersScrollAKnownDistanceOverFrames) {
  ASSERT_NE(LoadTexture("TEX_B_BG00"), 0);
  BgLayer& l = BgLayers[0];
  l.xScroll = 0.125f;    // grows without wrapping
  l.yScroll = 0.25f;     // wraps past 1
  // 50 frames of 0.1 s make 5 s, so the phases travel 0.125 x 5 = 0.625 and 0.25 x 5 = 1.25.
  FrameTimer.scaledFrameSeconds = 0.1f;
  for (int frame = 0; frame < 50; frame++) {
    // Emptying the queues before each draw leaves only the last frame in them, which the corner
    // check after the loop needs.
    MTL_ClearAll();
    BG_Draw();
  }
  EXPECT_NEAR(l.xPhase, 0.625f, 1e-4f);
  EXPECT_NEAR(l.yPhase, 0.25f, 1e-4f);   // 1.25 wrapped once
  // The last frame's corner: its grid coordinates plus the phases.
  std::vector<PNCT_Vect> v = Queued("MTL_B_BG00_A");
  ASSERT_EQ(v.size(), 20u * 6u);
  // The first vertex queued is the grid's first corner, with u = -xScale and v = yScale, both
  // scales being 2 by default.
  EXPECT_NEAR(v[0].u, -2.0f + 0.625f, 1e-4f);
  EXPECT_NEAR(v[0].v, 2.0f + 0.25f, 1e-4f);

  // A negative scroll keeps the phase in 0..1.
  l.xScroll = -0.3f;
  l.xPhase = 0.0f;
  for (int frame = 0; frame < 7; frame++) {
    MTL_ClearAll();
    BG_Draw();
    EXPECT_GE(l.xPhase, 0.0f);
    EXPECT_LE(l.xPhase, 1.0f);
  }
  EXPECT_NEAR(l.xPhase, 0.79f, 1e-4f);   // 0 - 0.21, wrapped once

  // Half an orbit moves it by -4 n x 0.5, n the whole x scale; looking up
  // moves it down by 1.2 y scale for every unit of the view's z.
  MTL_ClearAll();
  l.xScroll = l.yScroll = 0.0f;
  l.xPhase = l.yPhase = 0.0f;
  // A scale with a fraction shows that only its whole part, 2, drives the orbit. A full turn then
  // moves u by -8, a whole number of repeats, so a repeating texture meets itself without a jump;
  // 2.7 would give -10.8.
  l.xScale = 2.7f;
  CamState.orbitAngle = MATH_PI;
  ViewCamera.direction = Vector{0, 0.8f, 0.6f};
  BG_Draw();
  v = Queued("MTL_B_BG00_A");
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v[0].u, -2.7f - 4.0f, 1e-4f);
  // 2 - 1.2 x 0.6 x 2 = 0.56, the 0.6 being the z of the view direction set above.
  EXPECT_NEAR(v[0].v, 2.0f - 1.2f * 0.6f * 2.0f, 1e-4f);
}

TEST_F(BgTest, AMissingTextureFallsBackToTheDefaultOnceLoggedElseNothingIsDrawn) {
  // A value the drawing would not produce from the default grey, so it can only survive if the
  // draw leaves the frame colour alone.
  BgLayers[0].frameColour[0] = 0.33f;
  strcpy(BgLayers[0].texture, "NOSUCH");
  BG_Draw();
  EXPECT_TRUE(Queued("MTL_B_BG00_A").empty());
  EXPECT_FLOAT_EQ(BgLayers[0].frameColour[0], 0.33f);   // the fog keeps last frame's colour
  EXPECT_NE(Log().find("Background texture TEX_B_NOSUCH not found, nor TEX_B_BG00"), std::string::npos) << Log();

  ASSERT_NE(LoadTexture("TEX_B_BG00"), 0);
  MTL_ClearAll();
  strcpy(BgLayers[0].texture, "OTHER");
  // Three draws without clearing the queues add up to 360 vertices, yet the log may name the
  // missing texture only once. The quads go to the default texture's own material.
  for (int i = 0; i < 3; i++) BG_Draw();
  EXPECT_EQ(Queued("MTL_B_BG00_A").size(), 3u * 20u * 6u);
  EXPECT_FLOAT_EQ(BgLayers[0].frameColour[0], 127.0f / 255.0f);
  EXPECT_EQ(fixture::Count(Log(), "Background texture TEX_B_OTHER not found : TEX_B_BG00 is drawn"), 1u) << Log();

  // A name whose material name would not fit is refused, never cut short.
  MTL_ClearAll();
  ASSERT_NE(LoadTexture("TEX_B_ABCDEFGHIJKLMNOPQRSTUVWXY"), 0);   // 31 characters: the texture fits
  // These 25 letters make 31 characters with TEX_B_ in front, but 33 as a material name, with
  // MTL_B_ in front and _A behind. The texture is therefore loaded and the default is still drawn.
  strcpy(BgLayers[0].texture, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  BG_Draw();
  EXPECT_EQ(Queued("MTL_B_BG00_A").size(), 20u * 6u);
  EXPECT_EQ(MTL_Find("MTL_B_ABCDEFGHIJKLMNOPQRSTUVW"), 0);
  // A name that fits draws with its own material.
  MTL_ClearAll();
  ASSERT_NE(LoadTexture("TEX_B_STARS"), 0);
  strcpy(BgLayers[0].texture, "STARS");
  BG_Draw();
  EXPECT_EQ(Queued("MTL_B_STARS_A").size(), 20u * 6u);
}

TEST_F(BgTest, TheSecondLayerIsDrawnOverTheFirstInItsMergeMode) {
  ASSERT_NE(LoadTexture("TEX_B_BG00"), 0);
  ASSERT_NE(LoadTexture("TEX_B_CLOUDS"), 0);
  // The material names end in _A for the first layer and _B for the second, which lets the test
  // count what each layer has queued.
  strcpy(BgLayers[1].texture, "CLOUDS");
  BgLayers[0].colour1[0] = 1.0f;   // layer 0 reddish, layer 1 grey
  // Each flag is set on one layer only, so the checks below would notice if a material took its
  // clamp or its fog from the other layer. The fog flag is turned round on the way: fogFlag 1
  // gives noFog 0.
  BgLayers[1].vClamp = 1;
  BgLayers[0].fogFlag = 1;
  struct Case {
    int merge, blend;
  };
  const Case cases[] = {{0, 0}, {1, 2}, {2, -1}, {3, 3}, {4, 5}};
  for (const Case& c : cases) {
    MTL_ClearAll();
    BgMergeMode = c.merge;
    BG_Draw();
    SCOPED_TRACE(BG_MergeNames[c.merge]);
    EXPECT_EQ(Queued("MTL_B_BG00_A").size(), 120u);
    EXPECT_EQ(Queued("MTL_B_CLOUDS_B").size(), c.merge ? 120u : 0u);
    // With merge 0 there is no second material to look at, and the fog colour comes from layer 0
    // alone.
    if (!c.merge) {
      EXPECT_FLOAT_EQ(BgLayers[0].frameColour[0], 1.0f);
      continue;
    }
    Material* second = MTL_Get(MTL_Find("MTL_B_CLOUDS_B"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->blend, c.blend);
    EXPECT_EQ(second->order, MTL_GetOrder("BG1"));
    EXPECT_EQ(second->clamp, DEV_CLAMP_V);
    EXPECT_EQ(second->noFog, 1);
    // The fog follows both layers.
    EXPECT_FLOAT_EQ(BgLayers[0].frameColour[0], (1.0f + 127.0f / 255.0f) * 0.5f);
  }
  // Layer 0 has the same order, blend and clamp whatever the merge mode; the merging is done by
  // the second layer's material.
  Material* first = MTL_Get(MTL_Find("MTL_B_BG00_A"));
  EXPECT_EQ(first->order, MTL_GetOrder("BG0"));
  EXPECT_EQ(first->noFog, 0);
  EXPECT_EQ(first->clamp, 0);
  EXPECT_EQ(first->blend, 0);

  // Nothing in the calm editor or at low effects; only layer 0 at middling effects.
  struct Quiet {
    const char* what;
    int gameKind;
    bool calm;
    float effects;
    size_t first, second;
  };
  // A static local can be read by a lambda that captures nothing, so each case below changes the
  // level without installing the service again.
  static float effects;
  BOARD_Services.effectsLevel = [] { return effects; };
  // The merge mode is still 4 from the last case above, so the second layer would be drawn if
  // nothing held it back. Calm alone does not stop the drawing: it does so with game kind 0, but
  // not with 1.
  const Quiet quiet[] = {{"calm editor", 0, true, 1.0f, 0, 0},
                         {"calm test play", 1, true, 1.0f, 120, 120},
                         {"low effects", 3, false, 0.2f, 0, 0},
                         {"middling effects", 3, false, 0.45f, 120, 0}};
  for (const Quiet& q : quiet) {
    MTL_ClearAll();
    GameKind = q.gameKind;
    HudState.calm = q.calm ? 1 : 0;
    effects = q.effects;
    BG_Draw();
    EXPECT_EQ(Queued("MTL_B_BG00_A").size(), q.first) << q.what;
    EXPECT_EQ(Queued("MTL_B_CLOUDS_B").size(), q.second) << q.what;
  }
}

TEST_F(BgTest, TheFogFollowsTheModeAndLayerZero) {
  BgLayers[0].fogNear = -50.0f;
  BgLayers[0].fogFar = 420.0f;
  // Three different values, so that swapped channels would show in the packed colour.
  BgLayers[0].frameColour[0] = 0.5f;
  BgLayers[0].frameColour[1] = 0.25f;
  BgLayers[0].frameColour[2] = 1.0f;
  struct Case {
    const char* what;
    int mode, gameKind;
    bool calm;
    float start, end;
    uint32_t colour;
  };
  // The title and the selection use a fixed range and colour, and so does the calm editor. Play
  // takes its end from fogFar and its colour from frameColour at 0.7: 0.5 x 0.7 x 255 gives 89
  // (0x59), 0.25 gives 44 (0x2C) and 1.0 gives 178 (0xB2).
  const Case cases[] = {
      {"title", 1, 3, false, 5.0f, 60.0f, 0xFF332619u},
      {"selection", 5, 3, false, 5.0f, 60.0f, 0xFF332619u},
      {"calm editor", 2, 0, true, 0.0f, 1000.0f, 0xFF7F7F7Fu},
      {"play", 2, 3, false, -20.0f, 420.0f, 0xFF592CB2u},
      {"calm in play", 2, 2, true, -20.0f, 420.0f, 0xFF592CB2u},
  };
  for (const Case& c : cases) {
    asked.mode = c.mode;
    GameKind = c.gameKind;
    HudState.calm = c.calm ? 1 : 0;
    // Cleared for each case, so that a 1 afterwards comes from this call and not from the case
    // before.
    DEV_FogWanted = 0;
    BG_SetFog();
    EXPECT_EQ(DEV_FogWanted, 1) << c.what;
    EXPECT_FLOAT_EQ(StateFloat(GFXRS_FOGSTART), c.start) << c.what;
    EXPECT_FLOAT_EQ(StateFloat(GFXRS_FOGEND), c.end) << c.what;
    EXPECT_EQ(StateCache.renderStates[GFXRS_FOGCOLOR], c.colour) << c.what;
    EXPECT_EQ(StateCache.renderStates[GFXRS_AMBIENT], 0xFF4C4C4Cu) << c.what;
  }
}

/*---- the store and the presets ----*/

TEST_F(BgTest, TheFirstResetFillsTheStoreAndRecallBringsItBack) {
  // This needs a store that nothing has filled yet; an earlier BG_Reset or BG_Store would make the
  // recall change the layers.
  BG_Recall();   // never filled: nothing
  EXPECT_STREQ(BgLayers[0].texture, "BG00");
  strcpy(BgLayers[0].texture, "EDITED");
  BG_Reset();
  EXPECT_EQ(BgStore.mergeMode, 0);
  // The store holds the default name and not EDITED, so the reset puts the defaults in place
  // before it fills the store.
  EXPECT_STREQ(BgStore.layers[0].texture, "BG00");
  EXPECT_EQ(BgEdited, &BgLayers[0]);
  // Later resets leave the store; Ctrl+F5 stores, F5 recalls.
  strcpy(BgLayers[0].texture, "KEPT");
  BgMergeMode = 3;
  BG_Store();
  BG_Reset();
  EXPECT_STREQ(BgLayers[0].texture, "BG00");
  EXPECT_EQ(BgMergeMode, 0);
  BG_Recall();
  EXPECT_STREQ(BgLayers[0].texture, "KEPT");
  EXPECT_EQ(BgMergeMode, 3);
}

TEST_F(BgTest, APresetBringsItsEnvironmentAndLayerZeroIsEditedAfterwards) {
  // Static, so that the hook, a lambda without captures, can write to it.
  static std::string title;
  // The hook reads a level text in place of a stored preset, so the preset's layers come in by the
  // same path as those of a level file.
  SCENERY_Hooks.loadPresetLevel = [](const char* t) {
    title = t;
    return Read(std::string(kDefaults) + "BG2 1\nBTEX CLOUDS\n");
  };
  // Starts on the second layer, so the check at the end shows that loading a preset moves the
  // editing back to layer 0.
  BgEdited = &BgLayers[1];
  EXPECT_TRUE(BG_LoadPreset("Every Move Counts", "Symmetry"));
  // Of the two arguments, the hook is given the second as the title.
  EXPECT_EQ(title, "Symmetry");
  EXPECT_EQ(BgMergeMode, 1);
  EXPECT_STREQ(BgLayers[1].texture, "CLOUDS");
  EXPECT_EQ(BgEdited, &BgLayers[0]);
  // The stand-in finds the archive's level item by its title; none here.
  SCENERY_ResetHooks();
  // A preset whose level cannot be found is reported by the result, here with the standard hooks
  // back in place.
  EXPECT_FALSE(BG_LoadPreset("", "Barrels of Fun"));
}

}  // namespace
