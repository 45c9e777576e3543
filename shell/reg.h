// Typed values under the program's one registry key of the current user.
// Every call gives false (or does nothing) while the key is not open; none logs.
#pragma once
#include <cstdint>

constexpr int32_t REG_WIDE_MAX_BYTES = 1024;   // narrow form of a wide text, NUL included

bool REG_Init(const char* keyPath);   // false when the key cannot be created (logged)
void REG_Close();
bool REG_IsOpen();
// REG_Init runs before the log exists; this writes what it had to say once it does.
void REG_FlushLog();

bool REG_ReadInt(const char* name, int32_t* out);          // out written only when the value exists
bool REG_WriteInt(const char* name, int32_t value);        // 4-byte DWORD
bool REG_ReadBool(const char* name, uint8_t* out);         // 1 for any non-zero value; absent: untouched
bool REG_WriteBool(const char* name, bool value);          // DWORD 0 or 1
bool REG_ReadString(const char* name, char* buffer, int32_t byteSize);   // true when it exists and fits
bool REG_WriteString(const char* name, const char* text);                // with its NUL
// True when the value exists, is not empty, is complete and fits byteSize (NUL included).
bool REG_ReadWideString(const char* name, char16_t* buffer, int32_t byteSize);
bool REG_WriteWideString(const char* name, const char16_t* text);        // "len c1 c2 ..." in decimal
