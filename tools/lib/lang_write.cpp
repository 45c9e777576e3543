/*
 * Checks a language source line by line and copies it to the game's form. Each line must be valid
 * UTF-8 and be blank, a comment or an entry, and the first bad line ends the run with its number.
 * Comments and blank lines are copied too. The result has one byte-order mark, whether or not the
 * source had one, and each line ends in a single newline. The output is assigned only on success.
 */
#include "tools/lib/lang_write.h"

#include <set>

namespace {

constexpr int kIdMax = 15;   // characters after "T_"

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    int follow = 0;
    if (c >= 0xC2 && c <= 0xDF) follow = 1;
    else if (c >= 0xE0 && c <= 0xEF) follow = 2;
    else if (c >= 0xF0 && c <= 0xF4) follow = 3;
    else if (c >= 0x80) return false;
    // Refuses a sequence cut off by the line's end: a two-byte lead as last byte leaves 1 byte,
    // and 1 <= 1 fails.
    if (s.size() - i <= (size_t)follow) return false;
    for (int k = 1; k <= follow; k++)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += (size_t)follow + 1;
  }
  return true;
}

}  // namespace

bool LANGW_Build(std::string_view source, std::string* out, std::string* error) {
  if (source.size() >= 3 && source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::string text = "\xEF\xBB\xBF";
  std::set<std::string> ids;
  int number = 0;
  while (!source.empty()) {
    number++;
    const size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!ValidUtf8(line)) return (*error = where + "not UTF-8", false);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first, 2) != "//") {
      std::string_view entry = line.substr(first);
      if (entry.substr(0, 2) != "T_") return (*error = where + "neither an entry nor a comment", false);
      const size_t gap = entry.find_first_of(" \t");
      if (gap == std::string_view::npos) return (*error = where + "the id has no text", false);
      // The entry begins with T_, so gap is at least 2 and the length cannot wrap.
      const std::string id(entry.substr(2, gap - 2));
      if (id.empty() || id.size() > (size_t)kIdMax)
        return (*error = where + "an id has 1 to 15 characters after T_", false);
      const std::string_view rest = entry.substr(gap);
      // Taking the first and last quote allows quotes inside the text; a lone quote gives close ==
      // open.
      const size_t open = rest.find('"'), close = rest.rfind('"');
      if (open == std::string_view::npos || close == open || rest.find_first_not_of(" \t") != open)
        return (*error = where + "the text of T_" + id + " needs its two quotes", false);
      if (!ids.insert(id).second) return (*error = where + "T_" + id + " stands twice", false);
    }
    text.append(line);
    text += '\n';
  }
  *out = std::move(text);
  return true;
}
