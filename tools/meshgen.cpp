// meshgen: writes a mesh block from a mesh description, or checks a
// material text and writes its canonical form.
//   meshgen shape.mesh out.bfm
//   meshgen material.mtl out.mtl
#include <cstdio>
#include <string>

#include "tools/lib/bfm_write.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/mtl_write.h"

// Reads one text file, turns it into bytes through one of two parse-and-build pairs, and writes
// them out. The ending of the input name picks the pair. Both fill the same buffer, so there is a
// single write at the end, reached only when parsing and building have succeeded.
static bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  // The size test comes first, since the subtraction would wrap for a name shorter than the tail.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: meshgen shape.mesh out.bfm | meshgen material.mtl out.mtl\n");
    return 2;
  }
  const std::string in = argv[1];
  std::vector<uint8_t> source;
  if (!LMOW_ReadFile(in, &source)) {
    std::fprintf(stderr, "meshgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  // Only a view: source has to stay alive and unchanged while the text is parsed.
  const std::string_view text((const char*)source.data(), source.size());
  std::string error;
  std::vector<uint8_t> out;
  // The match is case-sensitive, and any other ending is read as a mesh.
  if (EndsWith(in, ".mtl")) {
    MtlwMaterial material;
    if (!MTLW_Parse(text, &material, &error)) {
      std::fprintf(stderr, "meshgen: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    const std::string canonical = MTLW_Build(material);
    out.assign(canonical.begin(), canonical.end());
  } else {
    BfmwMesh mesh;
    if (!BFMW_Parse(text, &mesh, &error) || !BFMW_Build(mesh, &out, &error)) {
      std::fprintf(stderr, "meshgen: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
  }
  if (!LMOW_WriteFile(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "meshgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
