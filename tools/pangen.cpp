// pangen: writes an animation block from an animation description; the mesh
// it names is read relative to the description's folder.
//   pangen walk.anim out.pan
#include <cstdio>
#include <string>

#include "tools/lib/bfm_write.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/pan_write.h"

// Parses an animation description, builds its block and writes it. The parser gets a callback,
// loadMesh, through which it can fetch a mesh description while it works, so file access and path
// rules stay here. Errors from the mesh and from the animation come back through the same string
// and are reported under the animation's name.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pangen animation.anim out.pan\n");
    return 2;
  }
  const std::string in = argv[1];
  const size_t slash = in.rfind('/');
  // The slash is kept, so names can be appended directly: "anims/walk.anim" gives "anims/". A bare
  // file name gives an empty folder, and mesh paths then start from the working directory.
  const std::string folder = slash == std::string::npos ? std::string() : in.substr(0, slash + 1);
  std::vector<uint8_t> source;
  if (!LMOW_ReadFile(in, &source)) {
    std::fprintf(stderr, "pangen: %s cannot be read\n", argv[1]);
    return 1;
  }
  auto loadMesh = [&folder](const std::string& path, BfmwMesh* mesh, std::string* error) {
    std::vector<uint8_t> text;
    // A path from the root is used as it stands.
    const std::string full = !path.empty() && path[0] == '/' ? path : folder + path;
    if (!LMOW_ReadFile(full, &text)) {
      *error = full + " cannot be read";
      return false;
    }
    return BFMW_Parse(std::string_view((const char*)text.data(), text.size()), mesh, error);
  };
  PanwAnim anim;
  std::string error;
  std::vector<uint8_t> out;
  if (!PANW_Parse(std::string_view((const char*)source.data(), source.size()), loadMesh, &anim, &error) ||
      !PANW_Build(anim, &out, &error)) {
    std::fprintf(stderr, "pangen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!LMOW_WriteFile(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "pangen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
