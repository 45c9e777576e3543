// File functions over UTF-16 folder and file names: one shared path buffer,
// whole-file load and save, and the quoted-text readers of the page files.
#include "shell/file.h"

#include <cstring>
#include <string>

#include "platform/os.h"
#include "shell/mem.h"
#include "shell/utf.h"

static char16_t FILE_Path[FILE_PATH_MAX];

// The buffer the wide reader fills before widening.
static constexpr size_t FILE_QUOTED_NARROW = 1024;

// Damaged copies of one file kept beside it before the oldest blocks a new one.
static constexpr int FILE_KEEP_ASIDE_MAX = 20;

/*---- paths ----*/

const char16_t* FILE_MakePath(const char16_t* folder, const char16_t* name) {
  size_t folderLength = UTF_Len(folder, FILE_PATH_MAX);
  size_t nameLength = name ? UTF_Len(name, FILE_PATH_MAX) : 0;
  // An empty folder means the current one: the name stands alone.
  bool separator = name && folderLength > 0 && folder[folderLength - 1] != '\\' &&
                   folder[folderLength - 1] != '/';
  size_t total = folderLength + (separator ? 1 : 0) + nameLength;
  if (total >= (size_t)FILE_PATH_MAX) {
    FILE_Path[0] = 0;
    return nullptr;
  }
  size_t at = 0;
  for (size_t i = 0; i < folderLength; i++) FILE_Path[at++] = folder[i];
  if (separator) FILE_Path[at++] = '/';
  for (size_t i = 0; i < nameLength; i++) FILE_Path[at++] = name[i];
  FILE_Path[at] = 0;
  // Paths written the Windows way keep working: a backslash is a separator.
  for (size_t i = 0; i < at; i++) {
    if (FILE_Path[i] == '\\') FILE_Path[i] = '/';
  }
  return FILE_Path;
}

// The joined path as the operating system wants it; false when too long.
static bool FILE_OsPath(const char16_t* folder, const char16_t* name, std::string* out) {
  const char16_t* path = FILE_MakePath(folder, name);
  if (!path || !path[0]) return false;
  *out = UTF_ToUtf8(path);
  return true;
}

/*---- open, test, create, delete ----*/

FILE* FILE_Open(const char* mode, const char16_t* folder, const char16_t* name) {
  std::string path;
  if (!mode || !FILE_OsPath(folder, name, &path)) return nullptr;
  // Regular files only: a folder opens for reading on this system (it never
  // did on the original one), and a FIFO would hang the open.
  return OS_OpenFile(path.c_str(), mode);
}

void FILE_Close(FILE* file) {
  if (file) fclose(file);
}

bool FILE_Exists(const char16_t* folder, const char16_t* name) {
  FILE* file = FILE_Open("r", folder, name);
  if (!file) return false;
  fclose(file);
  return true;
}

bool FILE_IsPresent(const char16_t* folder, const char16_t* name) {
  std::string path;
  return FILE_OsPath(folder, name, &path) && OS_PathExists(path.c_str());
}

void FILE_CreateDir(const char16_t* folder, const char16_t* name) {
  std::string path;
  if (FILE_OsPath(folder, name, &path)) OS_CreateDir(path.c_str());
}

void FILE_Delete(const char16_t* folder, const char16_t* name) {
  std::string path;
  if (FILE_OsPath(folder, name, &path)) OS_DeleteFile(path.c_str());
}

/*---- whole files ----*/

uint8_t* FILE_Load(const char16_t* folder, const char16_t* name, int32_t* outSize) {
  FILE* file = FILE_Open("rb", folder, name);
  if (!file) return nullptr;
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  // The size must be known and leave room for the NUL within an int32.
  if (size < 0 || size >= INT32_MAX || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return nullptr;
  }
  uint8_t* block = (uint8_t*)MEM_Calloc((size_t)size + 1, nullptr);
  if (!block) {
    fclose(file);
    return nullptr;
  }
  size_t got = size > 0 ? fread(block, 1, (size_t)size, file) : 0;
  bool failed = got != (size_t)size || ferror(file);
  fclose(file);
  if (failed) {
    MEM_Free(block, nullptr);
    return nullptr;
  }
  block[size] = 0;
  if (outSize) *outSize = (int32_t)size;
  return block;
}

bool FILE_Save(const char16_t* folder, const char16_t* name, const void* data, int32_t size) {
  if (size < 0 || (size > 0 && !data)) return false;
  std::string path;
  if (!FILE_OsPath(folder, name, &path)) return false;
  // The old file is replaced only by a complete new one, written under a
  // name of this process's own so that two games saving at once cannot mix.
  return OS_SaveFile(path.c_str(), data, (size_t)size, 0666);
}

bool FILE_KeepAside(const char16_t* folder, const char16_t* name, char16_t* keptName, size_t cap) {
  std::string path;
  if (!name || !FILE_OsPath(folder, name, &path)) return false;
  const std::u16string base = std::u16string(name) + u".damaged";
  for (int n = 1; n <= FILE_KEEP_ASIDE_MAX; n++) {
    std::u16string aside = base;
    if (n > 1) aside += UTF_FromUtf8(std::to_string(n));
    std::string target;
    if (!FILE_OsPath(folder, aside.c_str(), &target)) return false;
    if (OS_RenameNew(path.c_str(), target.c_str())) {
      if (keptName && cap > 0) UTF_Copy(keptName, cap, aside.c_str());
      return true;
    }
    if (!OS_PathExists(target.c_str())) return false;   // the rename itself failed
  }
  return false;
}

/*---- quoted texts ----*/

bool FILE_ReadQuoted(FILE* file, char* buffer, size_t cap) {
  if (buffer && cap > 0) buffer[0] = 0;
  if (!file) return false;
  int c;
  do {
    c = fgetc(file);
    if (c == EOF) return false;
  } while (c != '"');
  size_t at = 0;
  for (;;) {
    c = fgetc(file);
    if (c == EOF) break;
    if (c == '"') {
      if (buffer && cap > 0) buffer[at] = 0;
      return true;
    }
    if (c == '\r') {
      // A CR LF line end reads as LF, as text mode did.
      int next = fgetc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) ungetc(next, file);
    }
    // A text longer than the buffer is cut; the rest up to the quote is skipped.
    if (buffer && at + 1 < cap) buffer[at++] = (char)c;
  }
  if (buffer && cap > 0) buffer[at] = 0;
  return false;
}

bool FILE_ReadQuotedWide(FILE* file, char16_t* buffer, size_t cap) {
  char narrow[FILE_QUOTED_NARROW];
  bool ok = FILE_ReadQuoted(file, narrow, sizeof narrow);
  if (!buffer || cap == 0) return ok;
  size_t at = 0;
  for (size_t i = 0; narrow[i] && at + 1 < cap; i++) buffer[at++] = UTF_FromCp1252((uint8_t)narrow[i]);
  buffer[at] = 0;
  return ok;
}
