// The program's registry key: opened once by WinMain before anything else,
// kept open for the run. Value calls only give false on failure.
#include "shell/reg.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "shell/log.h"

namespace {

constexpr size_t REG_IGNORED_SHOWN = 10;   // lines reported one by one; the rest are counted

RegistryKey* g_key = nullptr;
// Lines REG_Init had to say before the log was open.
std::vector<std::string> g_pendingLog;

void Say(const std::string& line) {
  if (LOG_IsOpen()) LOG_Write("%s", line.c_str());
  else g_pendingLog.push_back(line);
}

bool ReadDword(const char* name, uint32_t* out) {
  if (!g_key || !name) return false;
  uint32_t type = 0, value = 0, size = sizeof(value);
  if (REGISTRY_Query(g_key, name, &type, &value, &size) != REGISTRY_OK) return false;
  if (type != REGISTRY_DWORD || size != sizeof(value)) return false;
  *out = value;
  return true;
}

bool WriteDword(const char* name, uint32_t value) {
  if (!g_key || !name) return false;
  return REGISTRY_Set(g_key, name, REGISTRY_DWORD, &value, sizeof(value));
}

}  // namespace

bool REG_Init(const char* keyPath) {
  REG_Close();
  g_pendingLog.clear();
  std::vector<std::string> ignored;
  g_key = REGISTRY_Open(keyPath, &ignored);
  if (!g_key) {
    Say(std::string("REG_Init : Could not create a registry key in HKEY_CURRENT_USER : ") + (keyPath ? keyPath : ""));
    return false;
  }
  // A file full of bad lines must not use up the log's entries at start-up.
  const size_t shown = ignored.size() < REG_IGNORED_SHOWN ? ignored.size() : REG_IGNORED_SHOWN;
  for (size_t i = 0; i < shown; i++)
    Say(std::string("REG_Init : ignored in ") + REGISTRY_FilePath(g_key) + " : " + ignored[i]);
  if (ignored.size() > shown)
    Say("REG_Init : ignored in " + std::string(REGISTRY_FilePath(g_key)) + " : " +
        std::to_string(ignored.size() - shown) + " more lines");
  return true;
}

void REG_Close() {
  REGISTRY_Close(g_key);
  g_key = nullptr;
}

bool REG_IsOpen() { return g_key != nullptr; }

void REG_FlushLog() {
  if (!LOG_IsOpen()) return;
  for (const std::string& line : g_pendingLog) LOG_Write("%s", line.c_str());
  g_pendingLog.clear();
}

bool REG_ReadInt(const char* name, int32_t* out) {
  uint32_t v;
  if (!ReadDword(name, &v)) return false;
  if (out) *out = (int32_t)v;
  return true;
}

bool REG_WriteInt(const char* name, int32_t value) { return WriteDword(name, (uint32_t)value); }

bool REG_ReadBool(const char* name, uint8_t* out) {
  uint32_t v;
  if (!ReadDword(name, &v)) return false;
  if (out) *out = v != 0 ? 1 : 0;
  return true;
}

bool REG_WriteBool(const char* name, bool value) { return WriteDword(name, value ? 1u : 0u); }

bool REG_ReadString(const char* name, char* buffer, int32_t byteSize) {
  if (!g_key || !name || !buffer || byteSize <= 0) return false;
  uint32_t type = 0, size = 0;
  // Type and size first, so that a value of another type leaves the buffer alone.
  if (REGISTRY_Query(g_key, name, &type, nullptr, &size) != REGISTRY_OK) return false;
  if (type != REGISTRY_EXPAND_SZ || size > (uint32_t)byteSize) return false;
  size = (uint32_t)byteSize;
  if (REGISTRY_Query(g_key, name, &type, buffer, &size) != REGISTRY_OK) return false;
  // A stored text without its NUL still has to end inside the buffer.
  if (size == 0 || buffer[size - 1] != 0) {
    if (size >= (uint32_t)byteSize) return false;
    buffer[size] = 0;
  }
  return true;
}

bool REG_WriteString(const char* name, const char* text) {
  if (!g_key || !name || !text) return false;
  return REGISTRY_Set(g_key, name, REGISTRY_EXPAND_SZ, text, (uint32_t)strlen(text) + 1);
}

bool REG_ReadWideString(const char* name, char16_t* buffer, int32_t byteSize) {
  if (!buffer || byteSize < (int32_t)sizeof(char16_t)) return false;
  char narrow[REG_WIDE_MAX_BYTES];
  int32_t limit = byteSize < REG_WIDE_MAX_BYTES ? byteSize : REG_WIDE_MAX_BYTES;
  if (!REG_ReadString(name, narrow, limit) || narrow[0] == 0) return false;

  const char* p = narrow;
  const char* end = narrow + strlen(narrow);
  while (p < end && *p == ' ') p++;
  int32_t count = 0;
  auto r = std::from_chars(p, end, count);
  if (r.ec != std::errc()) return false;
  // The count is outside data: it must leave room for the codes and the NUL.
  int32_t capacity = byteSize / (int32_t)sizeof(char16_t);
  if (count < 0 || count >= capacity) return false;
  p = r.ptr;
  for (int32_t i = 0; i < count; i++) {
    while (p < end && *p != ' ') p++;
    if (p >= end) return false;
    while (p < end && *p == ' ') p++;
    int32_t code = 0;
    r = std::from_chars(p, end, code);
    if (r.ec != std::errc() || code < 0 || code > 0xFFFF) return false;
    buffer[i] = (char16_t)code;
    p = r.ptr;
  }
  buffer[count] = 0;
  return true;
}

bool REG_WriteWideString(const char* name, const char16_t* text) {
  if (!g_key || !name || !text) return false;
  size_t length = 0;
  while (length < REG_WIDE_MAX_BYTES && text[length]) length++;
  std::string value = std::to_string(length);
  for (size_t i = 0; i < length; i++) {
    value += ' ';
    value += std::to_string((unsigned)text[i]);
  }
  // A longer value could not be read back whole: refuse it and keep the old one.
  if (value.size() > (size_t)REG_WIDE_MAX_BYTES - 1) return false;
  return REG_WriteString(name, value.c_str());
}
