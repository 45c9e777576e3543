/*
 * Cuts a recipe text into commands with their words, and turns chosen words into floats once a
 * command's reader asks for them. Each entry keeps the number of its line, so an error found later
 * can still name the place.
 */
#include "tools/lib/recipe.h"

#include <charconv>

// Blank and comment lines give no entry but still count, so the numbers match the text.
std::vector<RecipeLine> RECIPE_Split(std::string_view text) {
  std::vector<RecipeLine> lines;
  int number = 0;
  while (!text.empty()) {
    number++;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    RecipeLine r{number, {}, {}};
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
      if (i > start) {
        std::string word(line.substr(start, i - start));
        if (r.command.empty()) r.command = word;
        else r.words.push_back(word);
      }
    }
    if (!r.command.empty()) lines.push_back(std::move(r));
  }
  return lines;
}

bool RECIPE_Numbers(const RecipeLine& line, size_t first, size_t n, float* out, std::string* error) {
  // Words beyond first + n are ignored.
  if (line.words.size() < first + n) {
    if (error) *error = "line " + std::to_string(line.line) + ": " + line.command + " needs " +
                        std::to_string(first + n) + " numbers";
    return false;
  }
  for (size_t i = 0; i < n; i++) {
    const std::string& w = line.words[first + i];
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out[i]);
    // The whole word must be used up: "12px" is refused although from_chars reads the 12.
    if (ec != std::errc() || end != w.data() + w.size()) {
      if (error) *error = "line " + std::to_string(line.line) + ": \"" + w + "\" is not a number";
      return false;
    }
  }
  return true;
}
