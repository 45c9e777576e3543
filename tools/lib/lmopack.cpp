// Manifest in, archive out.
#include "tools/lib/lmopack.h"

#include <filesystem>
#include <unordered_map>

#include "tools/lib/lmo_write.h"
#include "tools/lib/manifest.h"

namespace fs = std::filesystem;

namespace {

// Make's escaping of a path in a rule.
std::string DepEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool FindSource(const LmoPackOptions& o, const std::string& manifest, const std::string& source,
                std::string* found) {
  fs::path p(source);
  // With an error code, a path that cannot be examined counts as not found instead of throwing.
  std::error_code ec;
  if (p.is_absolute()) {
    *found = source;
    return fs::is_regular_file(p, ec);
  }
  std::vector<fs::path> folders;
  for (const std::string& s : o.search) folders.emplace_back(s);
  // Comes last, so a search folder wins over the manifest's own. For a manifest given without a
  // folder this is an empty path, and the source is then taken relative to the working directory.
  folders.push_back(fs::path(manifest).parent_path());
  for (const fs::path& folder : folders) {
    fs::path candidate = folder / p;
    if (fs::is_regular_file(candidate, ec)) {
      *found = candidate.string();
      return true;
    }
  }
  return false;
}

}  // namespace

bool LMOPACK_Pack(const LmoPackOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Everything is gathered in memory first, so a bad manifest or source ends the run before any
  // output is touched.
  std::vector<LmoWriteItem> items;
  std::vector<std::string> sources;
  std::unordered_map<std::string, std::string> seen;   // content id -> where it stood
  for (const std::string& manifest : o.manifests) {
    std::vector<uint8_t> text;
    if (!LMOW_ReadFile(manifest, &text)) return fail(manifest + ": cannot be read");
    std::vector<ManifestLine> lines;
    std::string why;
    if (!MANIFEST_Parse(std::string_view((const char*)text.data(), text.size()), &lines, &why))
      return fail(manifest + ": " + why);
    for (const ManifestLine& line : lines) {
      std::string path;
      const std::string where = manifest + ": line " + std::to_string(line.line);
      // MANIFEST_Parse has already refused repeats within one manifest, so this catches those
      // between manifests, or a manifest listed twice. emplace keeps the earlier entry, which lets
      // the message name both places.
      auto [at, fresh] = seen.emplace(line.cid, where);
      if (!fresh) return fail(where + ": content id " + line.cid + " is already in " + at->second);
      if (!FindSource(o, manifest, line.source, &path))
        return fail(where + ": source file " + line.source + " not found");
      LmoWriteItem item{line.cid, {}};
      if (!LMOW_ReadFile(path, &item.data)) return fail(where + ": source file " + path + " cannot be read");
      items.push_back(std::move(item));
      sources.push_back(path);
    }
  }

  std::string why;
  if (!LMOW_Write(o.output, items, &why)) return fail(o.output + ": " + why);

  // Written only after the archive is in place, so a failed pack leaves no new rule behind. Each
  // source goes on its own continued line, in packing order.
  if (!o.depfile.empty()) {
    std::string rule = DepEscape(o.output) + ":";
    for (const std::string& s : sources) rule += " \\\n  " + DepEscape(s);
    rule += "\n";
    if (!LMOW_WriteFile(o.depfile, rule.data(), rule.size())) return fail(o.depfile + ": cannot be written");
  }
  return true;
}
