// The archive writer shared by lmopack and the tests.
#include "tools/lib/lmo_write.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "shell/lmo.h"
#include "shell/scramble.h"

namespace {

// Lays out an archive in memory as a header, one directory entry per item and the items' data, and
// moves whole files between memory and disk. LMOW_Build checks and sizes everything before it
// allocates, so a refused item list leaves the output vector as it was. LMOW_Write hands the
// finished bytes to LMOW_WriteFile, which fills a temporary file first, so a failed write does not
// leave half an archive under the target name.
void PutInt(uint8_t* p, int32_t value) {
  uint32_t v = (uint32_t)value;
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// Rounds up and leaves an exact multiple alone: with an alignment of 16, 20 becomes 35 / 16 * 16 =
// 32, and 32 stays 32.
size_t AlignUp(size_t n) { return (n + LMO_DATA_ALIGN - 1) / LMO_DATA_ALIGN * LMO_DATA_ALIGN; }

}  // namespace

void LMOW_Scramble(uint8_t* header20) { LMO_ScrambleHeader(header20); }

bool LMOW_Build(const std::vector<LmoWriteItem>& items, std::vector<uint8_t>* out, std::string* error) {
  const uint64_t limit = 0x7FFFFFFF;
  const uint64_t dirSize = LMO_HEADER_SIZE + (uint64_t)LMO_ENTRY_SIZE * items.size();
  uint64_t total = AlignUp(dirSize);
  for (const LmoWriteItem& item : items) {
    if (item.cid.empty() || item.cid.size() >= LMO_CID_SIZE || item.cid.find('\0') != std::string::npos) {
      if (error) *error = "content id \"" + item.cid + "\" must be 1 to 31 characters";
      return false;
    }
    total = AlignUp(total + item.data.size());
  }
  if (total > limit) {
    if (error) *error = "the archive would be over 2 GiB";
    return false;
  }

  std::vector<uint8_t>& a = *out;
  // The zero fill also ends each content id with a NUL, as the ids are shorter than their field,
  // and forms the padding between items.
  a.assign((size_t)total, 0);
  uint8_t* header = a.data();
  std::memcpy(header, "LMO", 3);
  PutInt(header + 4, (int32_t)items.size());
  PutInt(header + 8, (int32_t)dirSize);
  // Must come after the magic, the count and the directory size are in place, since it changes
  // those bytes.
  LMOW_Scramble(header);

  size_t at = AlignUp((size_t)dirSize);
  for (size_t i = 0; i < items.size(); i++) {
    uint8_t* e = a.data() + LMO_HEADER_SIZE + i * LMO_ENTRY_SIZE;
    std::memcpy(e + offsetof(LmoEntry, cid), items[i].cid.data(), items[i].cid.size());
    PutInt(e + offsetof(LmoEntry, offset), (int32_t)at);
    PutInt(e + offsetof(LmoEntry, size), (int32_t)items[i].data.size());
    if (!items[i].data.empty()) std::memcpy(a.data() + at, items[i].data.data(), items[i].data.size());
    // Has to step just as the sizing loop above did, or the copies would run past the buffer.
    at = AlignUp(at + items[i].data.size());
  }
  // The last item ends the file: no padding after it.
  if (!items.empty()) {
    const uint8_t* e = a.data() + LMO_HEADER_SIZE + (items.size() - 1) * LMO_ENTRY_SIZE;
    int32_t lastOffset, lastSize;
    std::memcpy(&lastOffset, e + offsetof(LmoEntry, offset), 4);
    std::memcpy(&lastSize, e + offsetof(LmoEntry, size), 4);
    // A last item of 20 bytes at offset 64 was sized up to 96; the archive is cut to 84.
    a.resize((size_t)lastOffset + (size_t)lastSize);
  } else {
    a.resize((size_t)dirSize);
  }
  return true;
}

bool LMOW_ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out->insert(out->end(), buffer, buffer + n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool LMOW_WriteFile(const std::string& path, const void* data, size_t size) {
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  // Closing flushes the buffered bytes and can fail too. The call stands before the && so that the
  // file is closed even after a short write.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool LMOW_Write(const std::string& path, const std::vector<LmoWriteItem>& items, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!LMOW_Build(items, &bytes, error)) return false;
  if (!LMOW_WriteFile(path, bytes.data(), bytes.size())) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}
