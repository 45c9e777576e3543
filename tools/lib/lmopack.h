// Builds an archive from a manifest: the library side of the lmopack command.
#pragma once
#include <string>
#include <vector>

struct LmoPackOptions {
  std::vector<std::string> manifests;  // manifest files, packed in this order
  std::string              output;     // archive to write
  std::vector<std::string> search;     // folders searched in order for relative sources
  std::string              depfile;    // when set: a make rule naming every source read
};

// Every source file is looked up in the search folders, then next to its
// manifest. A content id may stand once in all the manifests together. False
// with a message naming the manifest and line at the first problem; nothing
// is written then.
bool LMOPACK_Pack(const LmoPackOptions& options, std::string* error);
