// pfxgen: writes a particle-effect block from an effect description.
//   pfxgen effect.pfx out.pfx
#include <cstdio>
#include <string>

#include "tools/lib/lmo_write.h"
#include "tools/lib/pfx_write.h"

// Carries an effect description through read, parse, build and write, stopping at the first step
// that fails. The exit code is 2 for wrong arguments and 1 for a failure, and the output is
// written only after a complete build.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pfxgen effect.pfx out.pfx\n");
    return 2;
  }
  std::vector<uint8_t> source;
  if (!LMOW_ReadFile(argv[1], &source)) {
    std::fprintf(stderr, "pfxgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  PfxwEffect effect;
  std::vector<uint8_t> out;
  std::string error;
  // The build runs only after a successful parse, so error holds the message of whichever step
  // failed.
  if (!PFXW_Parse(std::string_view((const char*)source.data(), source.size()), &effect, &error) ||
      !PFXW_Build(effect, &out, &error)) {
    std::fprintf(stderr, "pfxgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!LMOW_WriteFile(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "pfxgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
