// Line-by-line recipe texts of the content generators: one command and its
// numbers a line, '#' starts a comment. Numbers are read without the locale.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct RecipeLine {
  int                      line;    // 1-based
  std::string              command;
  std::vector<std::string> words;   // what follows the command
};

std::vector<RecipeLine> RECIPE_Split(std::string_view text);

// Reads words[first..first+n) as numbers; false (and a message naming the
// line) when one is missing or not a number.
bool RECIPE_Numbers(const RecipeLine& line, size_t first, size_t n, float* out, std::string* error);
