/*
 * Collects the parsed lines of each .txt manifest in the source tree's content/manifests folder
 * into one list, file after file.
 */
#include "support/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/files.h"

namespace fs = std::filesystem;

std::vector<ManifestLine> testcontent::ManifestLines() {
  const fs::path folder = fs::path(ZEMBROLA_SOURCE_DIR) / "content" / "manifests";
  std::vector<fs::path> manifests;
  std::error_code ec;
  // With ec passed, a folder that cannot be opened gives no entries instead of throwing, so the
  // result is empty.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".txt") manifests.push_back(entry.path());
  // Directory order is unspecified; sorting makes it repeatable.
  std::sort(manifests.begin(), manifests.end());
  std::vector<ManifestLine> all;
  for (const fs::path& manifest : manifests) {
    std::vector<ManifestLine> lines;
    std::string error;
    EXPECT_TRUE(MANIFEST_Parse(testfiles::ReadFile(manifest), &lines, &error)) << manifest << ": " << error;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}
