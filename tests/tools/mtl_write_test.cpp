// The material-text writer: source texts read with their comments and any
// key case, written back in the canonical form the game reads, and the
// mistakes the game would silently drop or misread refused.
#include <gtest/gtest.h>

#include <string>

#include "tools/lib/mtl_write.h"

namespace {

// Sends a loosely written text through MTLW_Parse and MTLW_Build, then sends the result through
// both again. The second text must equal the first, so the canonical form, with its fixed order of
// one key a line, maps to itself. The refusals are a table with one mistake a row.
TEST(MtlWrite, SourceTextsRoundTripThroughTheCanonicalForm) {
  MtlwMaterial m;
  std::string error;
  ASSERT_TRUE(MTLW_Parse("// fire\n#mrm(QUAD_PNCT) #Order(FX), #TEX0(TEX_FX_FIRE)\n#BLEND(BLEND_ADD) #CLAMP(3)\r\n"
                         "#UNLIT #nofog #NOCULL #NOZBUFFER // the end",
                         &m, &error))
      << error;
  EXPECT_EQ(m.mrm, "QUAD_PNCT");
  EXPECT_EQ(m.order, "FX");
  EXPECT_EQ(m.texture, "TEX_FX_FIRE");
  EXPECT_EQ(m.blend, "BLEND_ADD");
  EXPECT_EQ(m.clamp, 3);
  EXPECT_TRUE(m.unlit && m.noFog && m.noCull && m.noZBuffer);
  const std::string text = MTLW_Build(m);
  EXPECT_EQ(text,
            "#MRM(QUAD_PNCT)\n#ORDER(FX)\n#TEX0(TEX_FX_FIRE)\n#BLEND(BLEND_ADD)\n#CLAMP(3)\n#UNLIT\n#NOFOG\n#NOCULL\n"
            "#NOZBUFFER\n");
  MtlwMaterial again;
  ASSERT_TRUE(MTLW_Parse(text, &again, &error)) << error;
  EXPECT_EQ(MTLW_Build(again), text);

  // m still holds the first material, so this also shows that a parse starts again from the
  // defaults: a texture or flag left over would be written out as a further line.
  ASSERT_TRUE(MTLW_Parse("#MRM(CHUNK)", &m, &error));
  EXPECT_EQ(MTLW_Build(m), "#MRM(CHUNK)\n") << "defaults are left out";
}

TEST(MtlWrite, MistakesAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"#ORDER(FX)", "no #MRM"},
      {"#MRM(chunk)", "unknown MRM kind"},
      {"#MRM(QUADXXZ)", "unknown MRM kind"},
      {"#MRM(CHUNK) #ORDER(fx)", "unknown order fx"},
      {"#MRM(CHUNK) #BLEND(BLEND_WOBBLE)", "unknown blend word"},
      {"#MRM(CHUNK) #CLAMP(4)", "CLAMP is 0..3"},
      {"#MRM(CHUNK) #CLAMP(x)", "CLAMP is 0..3"},
      {"#MRM(CHUNK) #UNLIT(0)", "takes no value"},
      {"#MRM(CHUNK) #SHINY", "unknown key"},
      {"#MRM(CHUNK) #TEX0", "needs a value"},
      {"#MRM(CHUNK) stray", "is not a key"},
      {"#MRM(CHUNK) #TEX0(A) #tex0(B)", "given twice"},
      {"#MRM(CHUNK) #TEX0(TEX_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123)", "longer than 31"},
  };
  for (const Case& c : cases) {
    MtlwMaterial m;
    std::string error;
    EXPECT_FALSE(MTLW_Parse(c.text, &m, &error)) << c.text;
    // The message may stand anywhere in the error, so a row needs only the words that tell its
    // mistake from the others.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
