// Current directory and executable folder on Linux.
#include "platform/dirs.h"

#include <climits>
#include <unistd.h>
#include <vector>

// Each call asks the system afresh and caches nothing; failure comes back as an empty string or
// false.
std::string DIRS_GetCurrent() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  return std::string(buffer.data());
}

bool DIRS_SetCurrent(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

std::string DIRS_ExecutableFolder() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink adds no terminator and cuts a long path silently, so a result filling all PATH_MAX
  // bytes counts as truncated and is refused.
  if (n <= 0 || (size_t)n >= buffer.size() - 1) return std::string();
  std::string path(buffer.data(), (size_t)n);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
