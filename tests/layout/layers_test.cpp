// The layering of the source folders, checked on every #include line of
// every source under them. Layers, from the bottom:
//   platform/   includes nothing of ours but platform/;
//   shell/      (the shell core and the loop side) platform/ and shell/ only;
//               where it must reach a higher module it calls an entry that
//               module registers;
//   render/ sound/ world/ board/ ui/ scenery/ script/ effects/
//               platform/, shell/ and each other (calls go both ways between
//               game subsystems), never game/;
//   game/       the game flow on top: any of the folders above;
//   tools/      the content writers: anything but game/.
// No game folder nor tool includes tests/ or bench/, and only platform/
// includes SDL, OpenGL, mpg123 or operating-system headers. A quoted include
// without a folder is the including file's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kSubsystems = {"render", "sound", "world", "board", "ui", "scenery", "script", "effects"};

// The folders each folder may include from.
std::set<std::string> AllowedFrom(const std::string& folder) {
  if (folder == "platform") return {"platform"};
  if (folder == "shell") return {"platform", "shell"};
  std::set<std::string> allowed = {"platform", "shell"};
  allowed.insert(kSubsystems.begin(), kSubsystems.end());
  if (folder == "game" || folder == "tools") allowed.insert(folder);
  return allowed;
}

const std::set<std::string> kScanned = [] {
  std::set<std::string> s = {"platform", "shell", "game", "tools"};
  s.insert(kSubsystems.begin(), kSubsystems.end());
  return s;
}();

// Folders of ours an include can name.
bool IsOurFolder(const std::string& folder) { return kScanned.count(folder) || folder == "tests" || folder == "bench"; }

// System headers only the platform layer may include.
bool IsSystemOnlyHeader(const std::string& header) {
  static const std::regex system(
      R"(^(SDL.*|SDL2/.*|GL/.*|GLES.*|EGL/.*|KHR/.*|mpg123\.h|unistd\.h|sys/.*|pwd\.h|fcntl\.h|dirent\.h|dlfcn\.h|)"
      R"(pthread\.h|signal\.h|strings\.h|termios\.h|poll\.h|spawn\.h|sched\.h|syslog\.h|windows\.h|X11/.*)$)");
  return std::regex_match(header, system);
}

// Why an include breaks the layers, or "" when it does not. from is the
// including file's folder, header the text between the quotes or brackets.
std::string Violation(const std::string& from, const std::string& header, bool angled) {
  if (angled) {
    if (from != "platform" && IsSystemOnlyHeader(header)) return "only platform/ includes system headers";
    return "";
  }
  const size_t slash = header.find('/');
  const std::string target = slash == std::string::npos ? from : header.substr(0, slash);
  if (!IsOurFolder(target)) return "";
  if (!AllowedFrom(from).count(target)) return from + "/ may not include " + target + "/";
  return "";
}

struct Found {
  std::string file;   // relative to the top folder
  int line;
  std::string text;
  std::string why;
};

// Every #include of every source under the scanned folders; counts the
// files looked at per folder.
std::vector<Found> Scan(const fs::path& top, std::map<std::string, int>* files) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Found> found;
  for (const std::string& folder : kScanned) {
    const fs::path dir = top / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".S")) continue;
      (*files)[folder]++;
      std::ifstream in(entry.path());
      std::string text;
      int line = 0;
      while (std::getline(in, text)) {
        line++;
        std::smatch m;
        if (!std::regex_search(text, m, include)) continue;
        const std::string why = Violation(folder, m[2].str(), m[1].str() == "<");
        if (!why.empty()) found.push_back({fs::relative(entry.path(), top).string(), line, text, why});
      }
    }
  }
  return found;
}

TEST(Layers, TheRuleCatchesEveryKindOfBreak) {
  const struct {
    const char* from;
    const char* header;
    bool angled;
    bool breaks;
  } cases[] = {
      {"platform", "platform/os.h", false, false},
      {"platform", "window_sdl.h", false, false},       // its own folder
      {"platform", "shell/utf.h", false, true},
      {"platform", "render/vec.h", false, true},
      {"platform", "SDL.h", true, false},
      {"shell", "platform/os.h", false, false},
      {"shell", "shell/log.h", false, false},
      {"shell", "render/dev.h", false, true},
      {"shell", "sound/snd.h", false, true},
      {"shell", "game/game.h", false, true},
      {"shell", "ui/options.h", false, true},
      {"shell", "SDL.h", true, true},
      {"shell", "unistd.h", true, true},
      {"shell", "sys/stat.h", true, true},
      {"shell", "cstdint", true, false},
      {"shell", "png.h", true, false},
      {"render", "sound/snd.h", false, false},
      {"sound", "render/dev.h", false, false},
      {"world", "render/mesh.h", false, false},
      {"render", "world/obj.h", false, false},
      {"board", "game/game.h", false, true},
      {"effects", "game/mode.h", false, true},
      {"render", "GL/gl.h", true, true},
      {"sound", "mpg123.h", true, true},
      {"game", "ui/options.h", false, false},
      {"game", "game/mode.h", false, false},
      {"game", "tests/support/files.h", false, true},
      {"render", "tools/lib/bfm_write.h", false, true},
      {"tools", "render/bfm.h", false, false},
      {"tools", "tools/lib/lmo_write.h", false, false},
      {"tools", "game/game.h", false, true},
      {"tools", "bench/x.h", false, true},
      {"render", "gtest/gtest.h", false, false},        // not ours
  };
  for (const auto& c : cases)
    EXPECT_EQ(!Violation(c.from, c.header, c.angled).empty(), c.breaks) << c.from << " <- " << c.header;
}

TEST(Layers, NoSourceBreaksThem) {
  std::map<std::string, int> files;
  const std::vector<Found> found = Scan(ZEMBROLA_SOURCE_DIR, &files);
  // The scan must have seen the tree, or it would pass on nothing.
  for (const char* folder : {"platform", "shell", "render", "sound", "world", "game", "tools"})
    EXPECT_GT(files[folder], 0) << folder;
  for (const Found& f : found) ADD_FAILURE() << f.file << ":" << f.line << ": " << f.text << " (" << f.why << ")";
}

}  // namespace
