// lmopack: builds a content archive from a manifest.
//   lmopack [-I folder]... [-d depfile] manifest... output
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/lmopack.h"

// Sorts the command line into LmoPackOptions and leaves the packing to LMOPACK_Pack. The exit code
// is 2 for a bad command line and 1 for a failed pack.
static int Usage() {
  std::fprintf(stderr, "usage: lmopack [-I folder]... [-d depfile] manifest... output\n");
  return 2;
}

int main(int argc, char** argv) {
  LmoPackOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    // An -I or -d with no value after it fails this test and ends in the usage message below.
    if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc) {
      options.search.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
      options.depfile = argv[++i];
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() < 2) return Usage();
  // The last plain argument is the output, so it comes off before the rest become manifests.
  options.output = positional.back();
  positional.pop_back();
  options.manifests = positional;
  std::string error;
  if (!LMOPACK_Pack(options, &error)) {
    std::fprintf(stderr, "lmopack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
