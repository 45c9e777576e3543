// Operating-system services over SDL2 and POSIX: boxes, clipboard, browser,
// user and system names, XDG folders, file-system calls, result-code names.
#include "platform/os.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clipboard.h"
#include "platform/text.h"

// While a hook is set it takes the place of the real service; setting null brings the real one
// back.
static OS_BoxHook       os_boxHook;
static OS_ClipboardHook os_clipHook;
static OS_OpenHook      os_openHook;
static SDL_Window*      os_boxParent;

static bool OS_InTest() {
  // Unset, empty and "0" mean no test; other values, such as "1", mean a test run.
  const char* v = getenv("ZEMBROLA_TEST");
  return v && v[0] && strcmp(v, "0") != 0;
}

// Looks only at the environment and opens no connection, so a display that is named but does not
// answer still counts.
static bool OS_HaveDisplay() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (w && w[0]);
}

/*---- message boxes ----*/

void OS_SetBoxParent(SDL_Window* window) { os_boxParent = window; }
void OS_SetBoxHook(OS_BoxHook hook) { os_boxHook = hook; }

// With nobody there to ask, the answer is Cancel wherever the box offers it, so no question is
// agreed to unseen.
int OS_UnattendedAnswer(uint32_t flags) { return (flags & OS_BOX_OKCANCEL) ? OS_ID_CANCEL : OS_ID_OK; }

// Tries the hook first, then the unattended path, and only then a real box. A box that SDL cannot
// show ends like an unattended one: the text goes to stderr and the caller still gets a valid
// answer.
int OS_MessageBox(const char* caption, const char* text, uint32_t flags) {
  if (!caption) caption = "";
  if (!text) text = "";
  if (os_boxHook) return os_boxHook(caption, text, flags);
  if (OS_InTest() || !OS_HaveDisplay()) {
    fprintf(stderr, "[%s]\n%s\n", caption, text);
    return OS_UnattendedAnswer(flags);
  }
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (flags & OS_BOX_OKCANCEL) {
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_ID_OK, "OK"};
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_ID_CANCEL, "Cancel"};
  } else {
    // The single button answers to both Return and Esc, so either key closes the box.
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                        OS_ID_OK, "OK"};
  }
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  if (flags & OS_BOX_WARNING) kind = SDL_MESSAGEBOX_WARNING;
  // Tested last, so an error wins when both flags are set.
  if (flags & OS_BOX_ERROR) kind = SDL_MESSAGEBOX_ERROR;
  SDL_MessageBoxData data = {};
  data.flags = kind;
  data.window = os_boxParent;
  data.title = caption;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  // Stays negative when the box is closed without a button, which the code below then treats as a
  // dismissal.
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    fprintf(stderr, "[%s]\n%s\n", caption, text);
    return OS_UnattendedAnswer(flags);
  }
  // Closing the box counts as Cancel (as Esc does).
  if (pressed == OS_ID_OK) return OS_ID_OK;
  return (flags & OS_BOX_OKCANCEL) ? OS_ID_CANCEL : OS_ID_OK;
}

/*---- clipboard ----*/

void OS_SetClipboardHook(OS_ClipboardHook hook) { os_clipHook = hook; }

int OS_SetClipboardText(const char* text) {
  if (!text) text = "";
  // The hook comes before the video check, so it also works where SDL has no display.
  if (os_clipHook) return os_clipHook(text);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return OS_CLIP_CANT_OPEN;
  // On X11 the clipboard is served by a process of its own, so that it
  // survives the game; SDL's serves it only while the game pumps events.
  const char* driver = SDL_GetCurrentVideoDriver();
  // If the serving process cannot be started, the text falls through to SDL's own clipboard.
  if (driver && strcmp(driver, "x11") == 0 && CLIP_ServeText(text, strlen(text))) return OS_CLIP_OK;
  return SDL_SetClipboardText(text) == 0 ? OS_CLIP_OK : OS_CLIP_CANT_COPY;
}

/*---- web pages ----*/

void OS_SetOpenHook(OS_OpenHook hook) { os_openHook = hook; }

bool OS_IsWebAddress(const char* url) {
  if (!url) return false;
  size_t skip;
  if (strncasecmp(url, "http://", 7) == 0) skip = 7;
  else if (strncasecmp(url, "https://", 8) == 0) skip = 8;
  else return false;
  if (!url[skip]) return false;
  for (const char* p = url; *p; p++) {
    // Without the cast, UTF-8 bytes would be negative where char is signed and would be refused as
    // control characters.
    unsigned char c = (unsigned char)*p;
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The program's full path on $PATH, found before forking so the child only execs.
static bool OS_FindProgram(const char* name, std::string* out) {
  const char* path = getenv("PATH");
  if (!path || !path[0]) path = "/usr/local/bin:/usr/bin:/bin";
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // Empty entries, as in "/a::/b", are skipped and do not stand for the current folder.
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (access(full.c_str(), X_OK) == 0) { *out = full; return true; }
    }
    start = end + 1;
  }
  return false;
}

// Gives 42 once the second fork has succeeded and 0 otherwise. The result does not tell whether
// the browser itself started, as nobody waits for the grandchild.
int OS_OpenURL(const char* url) {
  if (!OS_IsWebAddress(url)) return 0;
  if (os_openHook) return os_openHook(url) ? 42 : 0;
  if (OS_InTest()) return 0;
  std::string program;
  if (!OS_FindProgram("xdg-open", &program)) return 0;
  char* argv[3] = {program.data(), const_cast<char*>(url), nullptr};
  // Two forks: the browser is adopted by init and never becomes our zombie.
  pid_t child = fork();
  if (child < 0) return 0;
  if (child == 0) {
    // A session of its own detaches the browser from the game's terminal, so a Ctrl+C there does
    // not reach it.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // If the game ran with a standard stream closed, null may itself be 0, 1 or 2, and closing
        // it would undo the redirection.
        if (null > 2) close(null);
      }
      execv(argv[0], argv);
      // _exit skips the exit handlers and stdio buffers copied from the game, which would
      // otherwise run or be written a second time.
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  // A signal may interrupt the wait; repeating it collects the child, which exits right after its
  // fork.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 42 : 0;
}

/*---- user and system ----*/

std::string OS_LoginName() {
  // The password database comes first; USER is only the fallback, since the environment can hold
  // anything.
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_name) return pw->pw_name;
  const char* user = getenv("USER");
  return user ? user : "";
}

bool OS_GetVersion(OsVersion* out) {
  struct utsname u;
  if (!out || uname(&u) != 0) return false;
  out->platformId = 0;
  out->major = 0;
  out->minor = 0;
  // Reads the leading numbers of the kernel release: "6.8.0-45" gives major 6 and minor 8. A
  // release that does not start with a digit leaves both at zero.
  const char* p = u.release;
  while (*p >= '0' && *p <= '9') out->major = out->major * 10 + (*p++ - '0');
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') out->minor = out->minor * 10 + (*p++ - '0');
  }
  out->text = std::string(u.sysname) + " " + u.release;
  return true;
}

/*---- folders ----*/

static std::string OS_HomeFolder() {
  const char* home = getenv("HOME");
  // Only an absolute path counts; a relative one would move with the current folder.
  if (home && home[0] == '/') return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return "";
}

// Makes every missing folder of an absolute path.
static bool OS_CreateDirs(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 so that the leading slash does not yield an empty name. For "/a/b" it makes "/a"
  // at i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      // EEXIST also comes back when a plain file has the name; the directory check at the end
      // catches that for the full path.
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return OS_IsDirectory(path.c_str());
}

// Gives the folder without trailing slashes and makes it if needed; an empty string means that
// there is none to use. A relative value in the variable is ignored in favour of the fallback
// under the home folder.
static std::string OS_XdgFolder(const char* variable, const char* fallback) {
  const char* v = getenv(variable);
  std::string folder;
  if (v && v[0] == '/') {
    folder = v;
  } else {
    std::string home = OS_HomeFolder();
    if (home.empty()) return "";
    folder = home + "/" + fallback;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!OS_CreateDirs(folder)) return "";
  return folder;
}

std::string OS_AppDataFolder() { return OS_XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::u16string OS_AppDataFolderWide() { return TEXT_FromUtf8(OS_AppDataFolder()); }
std::string OS_ConfigFolder() { return OS_XdgFolder("XDG_CONFIG_HOME", ".config"); }

/*---- file system ----*/

bool OS_IsDirectory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool OS_IsRegularFile(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool OS_PathExists(const char* path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing, unlike
  // in the two checks above.
  return path && lstat(path, &st) == 0;
}

// The open() flags of an fopen mode; false for a mode fopen would refuse.
static bool OS_ModeFlags(const char* mode, int* flags, bool* truncate) {
  const bool plus = strchr(mode, '+') != nullptr;
  *truncate = false;
  switch (mode[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; return true;
    // Truncation is reported apart instead of as O_TRUNC, because open() would empty the file
    // before OS_OpenFile has checked what it is.
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; *truncate = true; return true;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; return true;
    default: return false;
  }
}

FILE* OS_OpenFile(const char* path, const char* mode) {
  int flags = 0;
  bool truncate = false;
  if (!path || !path[0] || !mode || !OS_ModeFlags(mode, &flags, &truncate)) {
    errno = EINVAL;
    return nullptr;
  }
  // Non-blocking, so that a FIFO cannot hold the open; the file is checked
  // before anything (truncation included) is done to it.
  int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  // The flag was only for the open, so it is cleared before the caller gets the file. Truncation
  // comes last, once the file is known to be regular.
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1 || (truncate && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  // From here the stream owns the descriptor and fclose closes it; only when fdopen fails is it
  // still ours to close.
  FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

// "<name>.<digits>.tmp" or "<name>.<digits>.<digits>.tmp": a temporary of ours
// for name; gives the process number in it.
static bool OS_OurTemporary(const char* entry, const char* name, long* pid) {
  // For name "a.sav", the entry "a.sav.123.7.tmp" matches with process 123, while "a.sav.bak" and
  // "a.sav.1.2.3.tmp" do not.
  const size_t n = strlen(name);
  if (strncmp(entry, name, n) != 0 || entry[n] != '.') return false;
  const char* p = entry + n + 1;
  long value = 0;
  int groups = 0;
  for (;;) {
    if (*p < '0' || *p > '9') return false;
    long digits = 0;
    while (*p >= '0' && *p <= '9') {
      // Stops taking in digits at nine, so the value is at most 999999999 and fits a 32-bit long;
      // the remaining digits are only skipped.
      if (digits < 100000000) digits = digits * 10 + (*p - '0');
      p++;
    }
    if (groups++ == 0) value = digits;
    if (strcmp(p, ".tmp") == 0) break;
    if (*p != '.' || groups == 2) return false;
    p++;
  }
  *pid = value;
  return true;
}

// Removes temporaries of ours beside path whose process has ended.
static void OS_RemoveStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives folder "a", "/b" gives "/" and a bare "b" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) {
    long pid = 0;
    // Zero and negative numbers must not reach kill(), where they stand for process groups.
    if (!OS_OurTemporary(entry->d_name, name.c_str(), &pid) || pid <= 0) continue;
    // A process that still runs may be saving right now.
    if (pid == (long)getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

static bool OS_WriteAll(int fd, const void* data, size_t size) {
  const char* p = (const char*)data;
  while (size > 0) {
    // write() may take only part of the data, so the loop goes on from where it stopped. A result
    // of zero counts as failure, or the loop might never end.
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= (size_t)n;
  }
  return true;
}

// Writes a temporary beside the target, flushes it to disk and renames it over the target. Until
// the rename the old file is untouched, so a failed save leaves it as it was. The same folder
// keeps both names on one file system, which rename needs.
bool OS_SaveFile(const char* path, const void* data, size_t size, unsigned permissions) {
  if (!path || !path[0] || (size > 0 && !data)) return false;
  struct stat st;
  // Refuses folders, FIFOs and devices under that name; the second check refuses links that lead
  // to one.
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::string target = path;
  OS_RemoveStaleTemporaries(target);
  static unsigned sequence = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    temp = target + "." + std::to_string((long)getpid()) + "." + std::to_string(++sequence) + ".tmp";
    // O_EXCL makes the open fail on a name already taken, and the next number is tried. Any other
    // error would only repeat, so it ends the save at once.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)permissions);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = OS_WriteAll(fd, data, size);
  // The call stands before "&& ok" so that it runs even after a failed write. The same order in
  // the next line makes sure that the descriptor is closed.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Renames without ever replacing an existing file: a taken name gives false and both files stay.
bool OS_RenameNew(const char* from, const char* to) {
  if (!from || !to) return false;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean that the call or its flag is not supported; others, such as EEXIST,
  // are real answers and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the call: a hard link fails when the name is taken.
  if (link(from, to) != 0) return false;
  // If this fails, the file has both names and the caller gets false.
  return unlink(from) == 0;
}

bool OS_CanCreateIn(const char* folder) {
  if (!folder || !folder[0]) return false;
  // Probes are named like our temporaries, so one left behind by a crashed run is cleared by the
  // next call.
  const std::string probeName = std::string(folder) + "/.write-probe";
  OS_RemoveStaleTemporaries(probeName);
  static unsigned sequence = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    // Creating a real file also finds a read-only or full file system, which permission bits alone
    // would not show.
    const std::string probe = probeName + "." + std::to_string((long)getpid()) + "." + std::to_string(++sequence) + ".tmp";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OS_CreateDir(const char* path) {
  if (!path || !path[0]) return false;
  if (mkdir(path, 0755) == 0) return true;
  // A folder that already exists is a success, but a file of that name is not.
  return errno == EEXIST && OS_IsDirectory(path);
}

bool OS_DeleteFile(const char* path) { return path && unlink(path) == 0; }

bool OS_ListFiles(const char* folder, std::vector<std::string>* names) {
  if (!folder || !names) return false;
  names->clear();
  DIR* dir = opendir(folder[0] ? folder : ".");
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) {
    struct stat st;
    // Links are followed, so a link to a regular file is listed, while folders and broken links
    // are left out.
    if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names->push_back(e->d_name);
  }
  closedir(dir);
  // The system lists in no particular order; what comes first must not depend on it.
  std::sort(names->begin(), names->end());
  return true;
}

bool OS_ReplaceFile(const char* from, const char* to) {
  // Replaces an existing target in one step; both paths must be on the same file system.
  return from && to && rename(from, to) == 0;
}

bool OS_SyncFile(FILE* file) {
  // The stream's buffer must go to the system first, as fsync only covers what the system already
  // holds.
  if (!file || fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

/*---- result-code names ----*/

struct OsResultName {
  int32_t     code;
  // Only the pointer is kept, so a registered name must live as long as the table, as a string
  // literal does.
  const char* name;
  int32_t     part;
};

static constexpr int OS_MAX_RESULT_NAMES = 256;
static OsResultName os_resultNames[OS_MAX_RESULT_NAMES] = {
  {0, "S_OK", OS_RESULTS_SYSTEM},
  {1, "S_FALSE", OS_RESULTS_SYSTEM},
  {(int32_t)0x80004001, "E_NOTIMPL", OS_RESULTS_SYSTEM},
  {(int32_t)0x80004005, "E_FAIL", OS_RESULTS_SYSTEM},
  {(int32_t)0x8007000E, "E_OUTOFMEMORY", OS_RESULTS_SYSTEM},
  {(int32_t)0x80070057, "E_INVALIDARG", OS_RESULTS_SYSTEM},
};
// Must equal the number of rows filled in above, since new names are written at this index.
static int os_resultNameCount = 6;

static OsResultName* OS_FindResult(int32_t code, int32_t part) {
  for (int i = 0; i < os_resultNameCount; i++) {
    if (os_resultNames[i].code == code && os_resultNames[i].part == part) return &os_resultNames[i];
  }
  return nullptr;
}

void OS_RegisterResultName(int32_t code, const char* name, int32_t part) {
  if (OsResultName* known = OS_FindResult(code, part)) {
    // The same code and part again replaces the name in place and takes no new row.
    known->name = name;
    return;
  }
  // Once all 256 rows are used, further names are dropped without a report.
  if (os_resultNameCount < OS_MAX_RESULT_NAMES) os_resultNames[os_resultNameCount++] = {code, name, part};
}

// Looks in the caller's part first, then among the system names, then in any part, where the
// earliest registered row wins. Unknown codes give null.
const char* OS_ResultName(int32_t code, int32_t part) {
  if (const OsResultName* own = OS_FindResult(code, part)) return own->name;
  if (const OsResultName* common = OS_FindResult(code, OS_RESULTS_SYSTEM)) return common->name;
  for (int i = 0; i < os_resultNameCount; i++) {
    if (os_resultNames[i].code == code) return os_resultNames[i].name;
  }
  return nullptr;
}
