// idcheck: fails when the code names a content id that no manifest lists
// (or a text id no language table has), naming the file and line.
//   idcheck [-m manifest]... [-l language]... [-a allow] [-o stamp] source...
// Sources are files, or folders searched for .cpp, .h and .pag files. The stamp is
// written when the check passes.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/idcheck.h"
#include "tools/lib/lmo_write.h"

static int Usage() {
  std::fprintf(stderr, "usage: idcheck [-m manifest]... [-l language]... [-a allow] [-o stamp] source...\n");
  return 2;
}

int main(int argc, char** argv) {
  IdcheckOptions options;
  std::string stamp;
  for (int i = 1; i < argc; i++) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "-m") == 0 && value) options.manifests.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "-l") == 0 && value) options.languages.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "-a") == 0 && value) options.allow = argv[++i];
    else if (std::strcmp(argv[i], "-o") == 0 && value) stamp = argv[++i];
    else if (argv[i][0] == '-') return Usage();
    else options.sources.push_back(argv[i]);
  }
  if (options.sources.empty() || options.manifests.empty()) return Usage();
  std::vector<IdcheckFinding> missing;
  std::vector<std::string> stale;
  std::string error;
  if (!IDCHECK_Run(options, &missing, &stale, &error)) {
    std::fprintf(stderr, "idcheck: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& s : stale) std::fprintf(stderr, "idcheck: warning: %s\n", s.c_str());
  for (const IdcheckFinding& f : missing)
    std::fprintf(stderr, "%s:%d: error: content id %s %s\n", f.file.c_str(), f.line, f.id.c_str(), f.why.c_str());
  if (!missing.empty()) {
    std::fprintf(stderr, "idcheck: %zu content ids the code names are not in the archive; add the content, fix the "
                 "name, or give the id a line with its reason in %s\n",
                 missing.size(), options.allow.empty() ? "an allow file" : options.allow.c_str());
    return 1;
  }
  if (!stamp.empty() && !LMOW_WriteFile(stamp, "checked\n", 8)) {
    std::fprintf(stderr, "idcheck: cannot write %s\n", stamp.c_str());
    return 1;
  }
  return 0;
}
