// The registry key as a text file: loaded once when the key opens, kept in
// memory, and saved whole through a temporary file on every change, with the
// lines it does not own (comments, lines it could not read) as they were.
#include "platform/registry.h"

#include "platform/os.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Keeps named numbers and texts in memory and mirrors them to a line-based text file. Opening a
// key builds its folder, reads the file once and parses it into two lists: the values, and the
// lines in file order, where a value line holds an index into the values. Queries read only the
// memory. A change is applied to copies of both lists, written out, and taken over only when the
// write succeeded. Both lists belong to the key and live until it is closed.
constexpr const char* kFileName = "registry.txt";
constexpr const char* kHeader = "# Zembrola registry key: dword <name> <number> | sz <name> <text>, %XX escapes";
constexpr size_t kMaxFileBytes = 1 << 20;     // a bigger file is not ours; it is ignored
// Parse and REGISTRY_Set apply the same limit, counted in bytes without escapes.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxValueBytes = 65536;

// The data holds the bytes as a query hands them out: four little-endian bytes for a number, and
// for a text read from the file its bytes and a closing NUL.
struct Value {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> data;
};

// Folds only A to Z by hand, so the result does not depend on the locale; bytes from 0x80 up must
// match exactly.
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

// Blanks and line ends would break the split into lines and fields, and '%' starts an escape.
// Bytes from 0x80 up pass, so UTF-8 text stays readable in the file.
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

// Undoes Escape and takes hex digits of either case: "a%20b" gives three bytes. False for a cut or
// malformed escape, or when the result outgrows limit; out then holds a partial result that the
// caller must drop.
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
  // An existing folder counts as success, and stat follows links, so a link to a folder does too.
  // errno is tested first because stat may change it.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// One line of the file as read: a value line refers to its value; any other
// line (comments, blank lines, lines that could not be read) is kept as it
// was, since the writer does not own it.
struct Line {
  std::string raw;
  int value = -1;            // index into values; -1 kept as raw
  bool superseded = false;   // a later line set the same value: dropped on the next write
};

// Values are only replaced in place or appended, so the indexes held by the lines stay valid.
// Their names are unique when ASCII case is ignored.
struct RegistryKey {
  std::string folder;
  std::string file;
  std::vector<Value> values;
  std::vector<Line> lines;
  bool byteOrderMark = false;
  bool readOnly = false;     // the file could not be read: it is never rewritten
};

namespace {

// Records every line before judging it, so a rejected line keeps value -1 and is later written
// back from its raw text. The reason for a rejection goes to ignored when the caller passed a
// list.
void Parse(RegistryKey* key, const std::string& text, std::vector<std::string>* ignored) {
  auto note = [&](int line, const char* why) {
    if (ignored) ignored->push_back("line " + std::to_string(line) + ": " + why);
  };
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {   // a byte-order mark from an editor
    pos = 3;
    key->byteOrderMark = true;
  }
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its line end; pos then moves past the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    key->lines.push_back(Line{line});
    // Only the working copy loses its carriage return; the raw copy stored above keeps it.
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
    // Anything but blanks after the third field rejects the line. A blank inside a text must be
    // written as %20, so "sz Name two words" is refused, not cut to "two".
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
      // The range admits signed and unsigned spellings: -1 becomes 0xFFFFFFFF, is held as four FF
      // bytes and is written back as 4294967295. The parse must reach the end of the field, so
      // "12x" is refused and not read as 12.
      if (count < 3 || r.ec != std::errc() || r.ptr != e || n < INT32_MIN || n > (int64_t)UINT32_MAX) {
        note(lineNo, "bad number");
        continue;
      }
      uint32_t u = (uint32_t)n;
      v.type = REGISTRY_DWORD;
      v.data = {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
    } else if (field[0] == "sz") {
      // Two fields alone mean an empty text. The limit leaves one byte for the NUL added below.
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
    // A later line wins; the earlier one goes at the next write.
    int index = -1;
    for (size_t i = 0; i < key->values.size(); i++) {
      if (SameName(key->values[i].name, v.name.c_str())) index = (int)i;
    }
    if (index >= 0) {
      // The current line still has value -1 here, so only earlier lines are marked; it gets its
      // index at the end of the loop body.
      for (Line& earlier : key->lines) {
        if (earlier.value == index) earlier.superseded = true;
      }
      key->values[(size_t)index] = std::move(v);
    } else {
      index = (int)key->values.size();
      key->values.push_back(std::move(v));
    }
    key->lines.back().value = index;
  }
}

// Writes one line in the form Parse reads. A number needs all four bytes in data, which Parse and
// REGISTRY_Set both ensure.
void PutValue(std::string& text, const Value& v) {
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
    // One closing NUL is left out, since Parse adds one; a NUL elsewhere is written as %00.
    if (n > 0 && v.data[n - 1] == 0) n--;
    if (n > 0) {
      text += ' ';
      Escape(text, v.data.data(), n);
    }
  }
  text += '\n';
}

// The file as it was read, each value line with its current value, and new
// values after it.
bool Save(const RegistryKey* key, const std::vector<Value>& values, const std::vector<Line>& lines) {
  std::string text;
  if (key->byteOrderMark) text += "\xEF\xBB\xBF";
  std::vector<bool> written(values.size(), false);
  for (const Line& line : lines) {
    if (line.superseded) continue;
    if (line.value < 0) {
      text += line.raw;
      text += '\n';
      continue;
    }
    PutValue(text, values[(size_t)line.value]);
    written[(size_t)line.value] = true;
  }
  for (size_t i = 0; i < values.size(); i++) {
    if (!written[i]) PutValue(text, values[i]);
  }
  return OS_SaveFile(key->file.c_str(), text.data(), text.size(), 0600);
}

}  // namespace

// Splits the path at either separator and ignores empty parts: "Software\Maker\Product" leads to
// the folder Maker/Product under the configuration root. A key is returned even when its file
// could not be read, so a result does not promise that changes can be saved.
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
  // mkdir makes one level only, so each prefix of the path is created in turn.
  for (const std::string& s : parts) {
    folder += "/" + s;
    if (!MakeDir(folder)) return nullptr;
  }

  RegistryKey* key = new RegistryKey;
  key->folder = folder;
  key->file = folder + "/" + kFileName;

  // A file that is there but cannot be read whole is left alone for good:
  // rewriting it from what little was read would lose every stored value.
  auto refuse = [&](const std::string& why) {
    key->readOnly = true;
    if (ignored) ignored->push_back(why + "; it is left as it is and nothing is saved to it");
  };
  FILE* f = OS_OpenFile(key->file.c_str(), "rb");
  if (!f) {
    // Taken at once, because the checks below make further system calls that may overwrite errno.
    const std::string why = strerror(errno);
    if (!OS_PathExists(key->file.c_str())) key->lines.push_back(Line{kHeader});   // a new file
    else if (!OS_IsRegularFile(key->file.c_str())) refuse("the registry file is not a regular file");
    else refuse("the registry file cannot be read (" + why + ")");
    return key;
  }
  struct stat st;
  // Asks the open file and not the path, so the size belongs to the file being read even if
  // another one has taken its name.
  if (fstat(fileno(f), &st) != 0) {
    refuse("the registry file cannot be read");
  } else if ((size_t)st.st_size > kMaxFileBytes) {
    refuse("the registry file is too big (" + std::to_string((long long)st.st_size) + " bytes)");
  } else {
    std::string text((size_t)st.st_size, '\0');
    size_t got = fread(text.data(), 1, text.size(), f);
    if (got != text.size() || ferror(f)) refuse("the registry file cannot be read whole");
    else Parse(key, text, ignored);
    if (!key->readOnly && key->lines.empty()) key->lines.push_back(Line{kHeader});
  }
  fclose(f);
  return key;
}

void REGISTRY_Close(RegistryKey* key) { delete key; }

const char* REGISTRY_FilePath(const RegistryKey* key) { return key ? key->file.c_str() : ""; }

// Without a buffer it reports type and size and returns REGISTRY_OK. A buffer that is too small is
// left untouched: asking for a number with *size 2 sets *size to 4 and gives REGISTRY_MORE_DATA,
// with type already filled in.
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
  if (key->readOnly) return false;
  Value v;
  v.name = name;
  v.type = type;
  v.data.assign((const uint8_t*)data, (const uint8_t*)data + size);

  std::vector<Value> next = key->values;
  std::vector<Line> nextLines = key->lines;
  bool replaced = false;
  // A replaced value keeps its index, so the line that refers to it needs no change.
  for (Value& old : next) {
    if (SameName(old.name, name)) {
      v.name = old.name;   // the stored spelling stays
      old = v;
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    next.push_back(v);
    Line line;
    // Refers to the value just appended, so Save writes it after the existing lines.
    line.value = (int)next.size() - 1;
    nextLines.push_back(line);
  }
  if (!Save(key, next, nextLines)) return false;
  key->values = std::move(next);
  key->lines = std::move(nextLines);
  return true;
}
