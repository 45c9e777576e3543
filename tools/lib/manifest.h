// The archive manifest read by lmopack: one content id and its source file a
// line, separated by blanks; blank lines and lines starting with '#' are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct ManifestLine {
  int         line;     // 1-based line of the manifest
  std::string cid;
  std::string source;   // as written: relative to the search folders, or absolute
};

// False at the first bad line, with a message naming it ("line 4: ...").
// Refused: a missing source, a CID over 31 characters, a CID whose first three
// characters name no content type, a CID that already stood on an earlier line.
bool MANIFEST_Parse(std::string_view text, std::vector<ManifestLine>* out, std::string* error);

// True when the first three characters of the CID name a content type.
bool MANIFEST_KnownPrefix(std::string_view cid);
