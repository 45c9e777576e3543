// Material texts (MTL items): a token text of "#KEY(value)" settings, read
// by the game's material table. MTLW_Parse reads a source text ("//" starts
// a comment, keys in any case) and refuses what the game would drop or
// misread; MTLW_Build writes the canonical text, one key a line.
//   #MRM(CHUNK | QUAD_PRCT | QUAD_PNCT)   required: the kind of queue
//   #ORDER(BG0 BG1 OPAQUE BLACKHOLE BALLS FX DECAL ALPHA SCREEN)
//   #TEX0(texture CID)   #BLEND(BLEND_OPAQUE BLEND_FADE BLEND_ADD BLEND_ALPHA BLEND_INVERT BLEND_SUB BLEND_BACK)
//   #CLAMP(0..3)   #UNLIT   #NOFOG   #NOCULL   #NOZBUFFER
#pragma once
#include <string>
#include <string_view>

struct MtlwMaterial {
  std::string mrm = "CHUNK";
  std::string order;      // empty: the default (OPAQUE, 50)
  std::string texture;    // empty: white
  std::string blend;      // empty: mode 0
  int         clamp = 0;
  bool        unlit = false, noFog = false, noCull = false, noZBuffer = false;
};

std::string MTLW_Build(const MtlwMaterial& material);
// False with a reason for an unknown key, kind, order or blend word, a word
// longer than 31 characters or a missing #MRM.
bool MTLW_Parse(std::string_view text, MtlwMaterial* material, std::string* error);
