// A registry key of the current user as one text file under
// $XDG_CONFIG_HOME (default ~/.config): "<key path>/registry.txt", one typed
// value per line. Every change rewrites the file through a temporary file
// and a rename, keeping the lines that hold no value of ours (comments, lines
// that could not be read); a failed write leaves both the file and the value
// unchanged. A file that is there but cannot be read whole (not a regular
// file, unreadable, over 1 MB) is never rewritten: every change then fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RegistryKey;

enum RegistryType : uint32_t {
  REGISTRY_DWORD = 4,        // 4 bytes, little-endian
  REGISTRY_EXPAND_SZ = 2,    // narrow text with its NUL
};

enum RegistryResult : int {
  REGISTRY_OK = 0,
  REGISTRY_NOT_FOUND,
  REGISTRY_MORE_DATA,        // the value exists but does not fit the buffer; size holds its size
  REGISTRY_FAILED,
};

// Creates or opens the key ("Software\Maker\Product", '\' or '/' separated;
// a leading "Software" is dropped). Lines that cannot be read are skipped and
// described in ignored, and so is a file that cannot be read. None when the folder cannot be created or the path is
// not a plain relative path.
RegistryKey* REGISTRY_Open(const char* keyPath, std::vector<std::string>* ignored);
void REGISTRY_Close(RegistryKey* key);
const char* REGISTRY_FilePath(const RegistryKey* key);

// Names are compared without regard to ASCII case. On entry *size is the
// buffer's size; on OK or MORE_DATA it becomes the value's size. A buffer of
// none only asks for type and size.
RegistryResult REGISTRY_Query(RegistryKey* key, const char* name, uint32_t* type,
                              void* buffer, uint32_t* size);
// Stores the value and rewrites the file; false when the file cannot be saved.
bool REGISTRY_Set(RegistryKey* key, const char* name, uint32_t type, const void* data, uint32_t size);
