// libFuzzer target for the registry file: any bytes as the key's file, read
// through the key and the game's value calls. Texts read stay ended inside
// their buffers; a value written afterwards reads back, and every value the
// file held reads the same from the rewritten file.
// fuzz-sources: platform/registry.cpp shell/reg.cpp
// fuzz-seeds: build-fuzz/seeds/reg/*
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "platform/os.h"
#include "platform/registry.h"
#include "shell/log.h"
#include "shell/reg.h"

// The few services the key calls, without the rest of the platform: real
// files in a folder of the target's own.
static std::string Folder() {
  static const char* const files[] = {"Fuzz/registry.txt", "Fuzz/registry.txt.tmp", "Fuzz", nullptr};
  return FUZZ_ScratchFolder("registry_fuzz", files);
}
std::string OS_ConfigFolder() { return Folder(); }
bool OS_IsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
bool OS_PathExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}
FILE* OS_OpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }
bool OS_SaveFile(const char* path, const void* data, size_t size, unsigned) {
  const std::string temp = std::string(path) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok && std::rename(temp.c_str(), path) == 0;
}
bool LOG_IsOpen() { return false; }
void LOG_Write(const char*, ...) {}

static void Check(bool ok) {
  if (!ok) std::abort();
}

// The names a file may hold: those the seeds use, and the second word of
// every line as it stands (names that need no escape).
static std::vector<std::string> Names(const uint8_t* data, size_t size) {
  std::vector<std::string> names = {"Windowed", "Volume", "Current Player", "Site", "Empty", "Name", "a"};
  std::string text((const char*)data, size);
  size_t pos = 0;
  while (pos < text.size() && names.size() < 64) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t a = line.find_first_of(" \t");
    if (a == std::string::npos) continue;
    const size_t b = line.find_first_not_of(" \t", a);
    if (b == std::string::npos) continue;
    const size_t c = line.find_first_of(" \t\r", b);
    const std::string name = line.substr(b, c == std::string::npos ? std::string::npos : c - b);
    if (!name.empty() && name.find('\0') == std::string::npos) names.push_back(name);
  }
  return names;
}

struct Seen {
  RegistryResult result;
  uint32_t type;
  std::vector<uint8_t> bytes;
  bool operator==(const Seen&) const = default;
};

static Seen Query(RegistryKey* key, const std::string& name) {
  Seen s{REGISTRY_NOT_FOUND, 0, {}};
  uint32_t size = 0;
  s.result = REGISTRY_Query(key, name.c_str(), &s.type, nullptr, &size);
  if (s.result != REGISTRY_OK) return s;
  s.bytes.resize(size + 1);
  uint32_t room = size;
  Check(REGISTRY_Query(key, name.c_str(), &s.type, s.bytes.data(), &room) == REGISTRY_OK && room == size);
  s.bytes.resize(size);
  if (size > 0) {   // a buffer one byte short asks for more
    room = size - 1;
    Check(REGISTRY_Query(key, name.c_str(), &s.type, s.bytes.data(), &room) == REGISTRY_MORE_DATA && room == size);
  }
  return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder() + "/Fuzz";
  mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/registry.txt";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  const std::vector<std::string> names = Names(data, size);
  std::vector<std::string> ignored;
  RegistryKey* before = REGISTRY_Open("Software\\Fuzz", &ignored);
  Check(before != nullptr);
  std::vector<Seen> seen;
  for (const std::string& n : names) seen.push_back(Query(before, n));

  // The game's calls over the same file.
  Check(REG_Init("Software/Fuzz"));
  for (const std::string& n : names) {
    int32_t i = 0;
    uint8_t b = 7;
    char text[32];
    char16_t wide[16];
    REG_ReadInt(n.c_str(), &i);
    if (REG_ReadBool(n.c_str(), &b)) Check(b <= 1);
    if (REG_ReadString(n.c_str(), text, sizeof text)) Check(std::memchr(text, 0, sizeof text) != nullptr);
    if (REG_ReadWideString(n.c_str(), wide, sizeof wide)) {
      bool ended = false;
      for (char16_t c : wide) ended = ended || c == 0;
      Check(ended);
    }
  }
  const bool wrote = REG_WriteWideString("Fuzz Written", u"Zo\u00eb");
  REG_Close();

  // The rewritten file keeps every value it held.
  RegistryKey* after = REGISTRY_Open("Software\\Fuzz", nullptr);
  Check(after != nullptr);
  if (wrote) {
    const Seen w = Query(after, "fuzz written");
    const char expected[] = "3 90 111 235";
    Check(w.result == REGISTRY_OK && w.type == REGISTRY_EXPAND_SZ &&
          w.bytes == std::vector<uint8_t>(expected, expected + sizeof expected));
    for (size_t i = 0; i < names.size(); i++)
      if (strcasecmp(names[i].c_str(), "Fuzz Written") != 0) Check(Query(after, names[i]) == seen[i]);
  }
  REGISTRY_Close(after);
  REGISTRY_Close(before);
  return 0;
}
