// File functions over UTF-16 folder and file names. Paths are joined into one
// static buffer, valid until the next file function call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int FILE_PATH_MAX = 512;

const char16_t* FILE_MakePath(const char16_t* folder, const char16_t* name);  // none when too long
FILE* FILE_Open(const char* mode, const char16_t* folder, const char16_t* name);
void  FILE_Close(FILE* file);
bool  FILE_Exists(const char16_t* folder, const char16_t* name);   // opens for reading
bool  FILE_IsPresent(const char16_t* folder, const char16_t* name); // anything stands there, readable or not
void  FILE_CreateDir(const char16_t* folder, const char16_t* name);
void  FILE_Delete(const char16_t* folder, const char16_t* name);
// Whole file in a new zeroed block of size + 1 (NUL after the data); free with MEM_Free.
uint8_t* FILE_Load(const char16_t* folder, const char16_t* name, int32_t* outSize);
// Written to a temporary file of this process's own and renamed over the old
// one; false leaves the old file (also when a non-regular file stands there).
bool  FILE_Save(const char16_t* folder, const char16_t* name, const void* data, int32_t size);
// Moves a damaged file out of the way: renamed to "<name>.damaged" (then
// "<name>.damaged2" ...), never over an existing file. The new name goes to
// keptName (none allowed). False when it could not be moved; it is then where it was.
bool  FILE_KeepAside(const char16_t* folder, const char16_t* name, char16_t* keptName, size_t cap);
// Next double-quoted text; cap is the buffer's capacity including the NUL.
bool  FILE_ReadQuoted(FILE* file, char* buffer, size_t cap);
bool  FILE_ReadQuotedWide(FILE* file, char16_t* buffer, size_t cap);
