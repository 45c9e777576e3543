/*
 * Wraps the standard file streams and folder calls for the suites, with failures reported by empty
 * results or not at all rather than by throwing.
 */
#include "support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace testfiles {

std::filesystem::path MakeTempDir(const std::string& name) {
  const std::string pattern = "/tmp/zembrola-" + name + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  // mkdtemp writes the chosen name over the six X's, so it needs a writable copy ending in a zero
  // byte.
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

void RemoveDir(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character, not by the needle's length: "aa" is found twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

std::string UnsavableName() { return std::string(246, 'k') + ".txt"; }

}  // namespace testfiles
