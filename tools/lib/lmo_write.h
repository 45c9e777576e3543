// Writes content archives the game reads: the header scrambled with the
// shared key, the plain directory, then every item's data on a 16-byte boundary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LmoWriteItem {
  std::string          cid;    // at most 31 characters (longer ones are refused)
  std::vector<uint8_t> data;
};

// XOR of header byte i with key byte i % 8; the same call unscrambles.
void LMOW_Scramble(uint8_t* header20);

// The whole archive in memory; false (and a reason) for a CID that does not
// fit or an archive over 2 GiB.
bool LMOW_Build(const std::vector<LmoWriteItem>& items, std::vector<uint8_t>* out, std::string* error);

// Built and written through a temporary file renamed over the target.
bool LMOW_Write(const std::string& path, const std::vector<LmoWriteItem>& items, std::string* error);

// Reads a whole file; false when it cannot be read.
bool LMOW_ReadFile(const std::string& path, std::vector<uint8_t>* out);
// Writes a whole file through a temporary file and a rename.
bool LMOW_WriteFile(const std::string& path, const void* data, size_t size);
