// The registry key as a text file: loaded once when the key opens, kept in
// memory, and saved whole through a temporary file on every change.
#include "platform/registry.h"

#include "platform/os.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFileName = "registry.txt";
constexpr const char* kHeader = "# Zembrola registry key: dword <name> <number> | sz <name> <text>, %XX escapes\n";
constexpr size_t kMaxFileBytes = 1 << 20;     // a bigger file is not ours; it is ignored
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxValueBytes = 65536;

struct Value {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> data;
};

bool SameName(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%' || c == '#'; }

void Escape(std::string& out, const uint8_t* data, size_t size) {
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < size; i++) {
    unsigned char c = data[i];
    if (NeedsEscape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& in, std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  for (size_t i = 0; i < in.size(); i++) {
    unsigned char c = (unsigned char)in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int h = HexDigit(in[i + 1]), l = HexDigit(in[i + 2]);
      if (h < 0 || l < 0) return false;
      c = (unsigned char)(h * 16 + l);
      i += 2;
    }
    out.push_back(c);
    if (out.size() > limit) return false;
  }
  return true;
}

bool MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct RegistryKey {
  std::string folder;
  std::string file;
  std::vector<Value> values;
};

namespace {

void Parse(RegistryKey* key, const std::string& text, std::vector<std::string>* ignored) {
  auto note = [&](int line, const char* why) {
    if (ignored) ignored->push_back("line " + std::to_string(line) + ": " + why);
  };
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;   // a byte-order mark from an editor
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // Split into at most three blank-separated fields.
    std::string field[3];
    int count = 0;
    size_t i = 0;
    while (i < line.size() && count < 3) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
      if (i >= line.size()) break;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
      field[count++] = line.substr(start, i - start);
    }
    bool extra = false;
    while (i < line.size()) {
      if (line[i] != ' ' && line[i] != '\t') extra = true;
      i++;
    }
    if (count == 0 || field[0][0] == '#') continue;
    if (count < 2) { note(lineNo, "no value name"); continue; }
    if (extra) { note(lineNo, "text after the value"); continue; }

    std::vector<uint8_t> nameBytes;
    if (!Unescape(field[1], nameBytes, kMaxNameBytes) || nameBytes.empty() ||
        memchr(nameBytes.data(), 0, nameBytes.size())) {
      note(lineNo, "bad value name");
      continue;
    }
    Value v;
    v.name.assign(nameBytes.begin(), nameBytes.end());
    if (field[0] == "dword") {
      int64_t n = 0;
      const char* b = field[2].data();
      const char* e = b + field[2].size();
      auto r = std::from_chars(b, e, n);
      if (count < 3 || r.ec != std::errc() || r.ptr != e || n < INT32_MIN || n > (int64_t)UINT32_MAX) {
        note(lineNo, "bad number");
        continue;
      }
      uint32_t u = (uint32_t)n;
      v.type = REGISTRY_DWORD;
      v.data = {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
    } else if (field[0] == "sz") {
      if (count == 3 && !Unescape(field[2], v.data, kMaxValueBytes - 1)) {
        note(lineNo, "bad text");
        continue;
      }
      v.type = REGISTRY_EXPAND_SZ;
      v.data.push_back(0);
    } else {
      note(lineNo, "unknown value type");
      continue;
    }
    bool replaced = false;
    for (Value& old : key->values) {
      if (SameName(old.name, v.name.c_str())) {
        old = v;
        replaced = true;
        break;
      }
    }
    if (!replaced) key->values.push_back(std::move(v));
  }
}

bool Save(const RegistryKey* key, const std::vector<Value>& values) {
  std::string text = kHeader;
  for (const Value& v : values) {
    if (v.type == REGISTRY_DWORD) {
      uint32_t u = (uint32_t)v.data[0] | ((uint32_t)v.data[1] << 8) | ((uint32_t)v.data[2] << 16) |
                   ((uint32_t)v.data[3] << 24);
      text += "dword ";
      Escape(text, (const uint8_t*)v.name.data(), v.name.size());
      text += ' ';
      text += std::to_string(u);
    } else {
      text += "sz ";
      Escape(text, (const uint8_t*)v.name.data(), v.name.size());
      size_t n = v.data.size();
      if (n > 0 && v.data[n - 1] == 0) n--;
      if (n > 0) {
        text += ' ';
        Escape(text, v.data.data(), n);
      }
    }
    text += '\n';
  }

  std::string temp = key->file + "." + std::to_string((long)getpid()) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += (size_t)w;
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), key->file.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

RegistryKey* REGISTRY_Open(const char* keyPath, std::vector<std::string>* ignored) {
  if (!keyPath) return nullptr;
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = keyPath;; p++) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  if (!parts.empty() && SameName(parts[0], "Software")) parts.erase(parts.begin());
  if (parts.empty()) return nullptr;
  for (const std::string& s : parts) {
    if (s == "." || s == "..") return nullptr;   // the key stays inside the config folder
  }

  std::string folder = OS_ConfigFolder();   // made when missing
  if (folder.empty()) return nullptr;
  for (const std::string& s : parts) {
    folder += "/" + s;
    if (!MakeDir(folder)) return nullptr;
  }

  RegistryKey* key = new RegistryKey;
  key->folder = folder;
  key->file = folder + "/" + kFileName;

  FILE* f = fopen(key->file.c_str(), "rb");
  if (f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (ignored) ignored->push_back("the registry file is not a regular file");
    } else if ((size_t)st.st_size > kMaxFileBytes) {
      if (ignored) ignored->push_back("the registry file is too big (" + std::to_string((long long)st.st_size) + " bytes)");
    } else {
      std::string text((size_t)st.st_size, '\0');
      size_t got = fread(text.data(), 1, text.size(), f);
      text.resize(got);
      Parse(key, text, ignored);
    }
    fclose(f);
  }
  return key;
}

void REGISTRY_Close(RegistryKey* key) { delete key; }

const char* REGISTRY_FilePath(const RegistryKey* key) { return key ? key->file.c_str() : ""; }

RegistryResult REGISTRY_Query(RegistryKey* key, const char* name, uint32_t* type, void* buffer, uint32_t* size) {
  if (!key || !name) return REGISTRY_FAILED;
  for (const Value& v : key->values) {
    if (!SameName(v.name, name)) continue;
    if (type) *type = v.type;
    uint32_t need = (uint32_t)v.data.size();
    if (buffer) {
      if (!size) return REGISTRY_FAILED;
      if (*size < need) {
        *size = need;
        return REGISTRY_MORE_DATA;
      }
      memcpy(buffer, v.data.data(), need);
    }
    if (size) *size = need;
    return REGISTRY_OK;
  }
  return REGISTRY_NOT_FOUND;
}

bool REGISTRY_Set(RegistryKey* key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!key || !name || !name[0] || strlen(name) > kMaxNameBytes) return false;
  if (size > 0 && !data) return false;
  if (type == REGISTRY_DWORD) {
    if (size != 4) return false;
  } else if (type == REGISTRY_EXPAND_SZ) {
    if (size > kMaxValueBytes) return false;
  } else {
    return false;
  }
  Value v;
  v.name = name;
  v.type = type;
  v.data.assign((const uint8_t*)data, (const uint8_t*)data + size);

  std::vector<Value> next = key->values;
  bool replaced = false;
  for (Value& old : next) {
    if (SameName(old.name, name)) {
      v.name = old.name;   // the stored spelling stays
      old = v;
      replaced = true;
      break;
    }
  }
  if (!replaced) next.push_back(v);
  if (!Save(key, next)) return false;
  key->values = std::move(next);
  return true;
}
