// Files for the suites: a fresh temporary folder per test, whole files read
// and written, and counting what a log holds.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace testfiles {

// A new empty folder /tmp/zembrola-<name>-XXXXXX of its own; empty when it
// cannot be made.
std::filesystem::path MakeTempDir(const std::string& name);
// Removes the folder and everything in it; quiet when it is already gone.
void RemoveDir(const std::filesystem::path& dir);

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A file name of 250 characters: it can be written, but no save can make a
// temporary file beside it (the temporary's longer name is refused), so a
// save of it fails with the old file untouched.
std::string UnsavableName();

// How often needle stands in text, overlapping places included.
size_t CountOf(const std::string& text, const std::string& needle);

}  // namespace testfiles
