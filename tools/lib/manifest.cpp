// Manifest lines to archive items, with the checks the game relies on.
#include "tools/lib/manifest.h"

#include <unordered_map>

#include "shell/lmo.h"

namespace {

// Splits manifest text into lines of a content id and a source path, refusing ids that are too
// long, of unknown type or repeated. MANIFEST_Parse trims each line, cuts it at the first blank
// and stops at the first problem, leaving the entries read so far in the output. It does not look
// at the source files themselves.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool MANIFEST_KnownPrefix(std::string_view cid) {
  if (cid.size() < 3) return false;
  for (const char* prefix : LMO_ITEM_PREFIXES)
    if (cid.substr(0, 3) == prefix) return true;
  return false;
}

bool MANIFEST_Parse(std::string_view text, std::vector<ManifestLine>* out, std::string* error) {
  out->clear();
  std::unordered_map<std::string, int> seen;
  // Blank and comment lines count too, so the number matches what an editor shows.
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    number++;
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;

    // Only the first run of blanks separates, so a source path may hold blanks while an id cannot.
    size_t gap = 0;
    while (gap < line.size() && !IsBlank(line[gap])) gap++;
    std::string cid(line.substr(0, gap));
    std::string source(Trim(line.substr(gap)));
    if (source.empty()) return fail("content id " + cid + " has no source file");
    // One character of the field is kept for the closing NUL.
    if (cid.size() > LMO_CID_SIZE - 1)
      return fail("content id " + cid + " is " + std::to_string(cid.size()) + " characters long (at most 31)");
    if (!MANIFEST_KnownPrefix(cid)) return fail("content id " + cid + " does not start with a known content type");
    // emplace leaves an existing entry alone, so at->second is the line where the id first stood.
    auto [at, fresh] = seen.emplace(cid, number);
    if (!fresh)
      return fail("content id " + cid + " is already on line " + std::to_string(at->second));
    out->push_back(ManifestLine{number, cid, source});
  }
  return true;
}
