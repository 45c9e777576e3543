// The process's folders: the current directory and the executable's folder
// (UTF-8 paths).
#pragma once
#include <string>

// The current directory; "" when it cannot be read.
std::string DIRS_GetCurrent();
// Makes path the current directory; false when it cannot.
bool DIRS_SetCurrent(const std::string& path);
// The folder of the running executable (from /proc/self/exe), without a
// trailing separator; "" when the system cannot say.
std::string DIRS_ExecutableFolder();
