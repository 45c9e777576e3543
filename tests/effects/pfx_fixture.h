// Particle-effect blocks for the effects suites, written by the content
// tool from a description and registered, and a small builder of raw block bytes for the
// layout checks the tool would never write.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/pfx.h"
#include "effects/pfxblock.h"
#include "tools/lib/pfx_write.h"

namespace pfxfixture {

// The block the description gives; an empty one (and a failed test) when
// the tool refuses it.
inline std::vector<uint8_t> Block(const std::string& description) {
  PfxwEffect effect;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!PFXW_Parse(description, &effect, &error) || !PFXW_Build(effect, &bytes, &error)) {
    ADD_FAILURE() << error;
    bytes.clear();
  }
  return bytes;
}

// Registers the described effect (the table keeps its own copy).
inline int32_t Register(const char* name, const std::string& description) {
  const std::vector<uint8_t> bytes = Block(description);
  return PFX_Register(name, bytes.data(), (int32_t)bytes.size());
}

// Writes little-endian fields into a block of bytes, growing it as needed.
struct Bytes {
  std::vector<uint8_t> data;
  void Int(size_t at, int32_t v) { Put(at, &v); }
  void Float(size_t at, float v) { Put(at, &v); }
  void Append(float v) { Put(data.size(), &v); }
  void AppendInt(int32_t v) { Put(data.size(), &v); }

private:
  void Put(size_t at, const void* v) {
    if (data.size() < at + 4) data.resize(at + 4, 0);
    std::memcpy(data.data() + at, v, 4);
  }
};

}  // namespace pfxfixture
