// Operating-system services of the shell: message boxes, clipboard, web
// pages, user and system names, per-user folders, file-system calls and the
// names of our result codes. Boxes, clipboard and page opening can be
// replaced by a test, which then records them and chooses the answers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SDL_Window;

/*---- message boxes ----*/

// Buttons and icon of a box; combine one of each.
enum : uint32_t {
  OS_BOX_OK       = 0x00,
  OS_BOX_OKCANCEL = 0x01,
  OS_BOX_WARNING  = 0x10,
  OS_BOX_INFO     = 0x20,
  OS_BOX_ERROR    = 0x40,
};
// Answers: Return or OK gives OS_ID_OK; Esc, Cancel or closing the box gives OS_ID_CANCEL.
enum : int { OS_ID_OK = 1, OS_ID_CANCEL = 2 };

// Shows a modal box (UTF-8 texts) and blocks until it is answered. Works before
// the window exists. Under ZEMBROLA_TEST, without a display, or when the box
// cannot be shown, it never blocks: the texts go to stderr and the answer is
// OK for an OK box and Cancel for an OK/Cancel box.
int  OS_MessageBox(const char* caption, const char* text, uint32_t flags);
// The answer a box gets when nobody can answer it: OK for an OK box, Cancel
// (as if it were closed) for an OK/Cancel box.
int  OS_UnattendedAnswer(uint32_t flags);
// The window boxes are put in front of; none until the window exists.
void OS_SetBoxParent(SDL_Window* window);

using OS_BoxHook = int (*)(const char* caption, const char* text, uint32_t flags);
// Every later box goes to the hook instead (its result is the answer); none restores the real boxes.
void OS_SetBoxHook(OS_BoxHook hook);

/*---- clipboard ----*/

enum : int { OS_CLIP_OK = 0, OS_CLIP_CANT_OPEN = 1, OS_CLIP_CANT_COPY = 2 };
// Puts a UTF-8 text on the clipboard. OS_CLIP_CANT_OPEN when there is no
// clipboard to talk to (video not started, no display), OS_CLIP_CANT_COPY when
// the copy itself fails. On X11 a process of our own serves it, so the text
// stays on the clipboard after the game has ended, until something else is copied.
int  OS_SetClipboardText(const char* text);

using OS_ClipboardHook = int (*)(const char* text);
void OS_SetClipboardHook(OS_ClipboardHook hook);   // none restores the real clipboard

/*---- web pages ----*/

// True for an address that may be opened: it starts with http:// or https://
// (any case) and holds no control character or blank.
bool OS_IsWebAddress(const char* url);
// Opens the address in the user's browser (xdg-open, started with an argument
// vector, never through a shell; the call does not wait for the browser).
// Gives a value above 32 when the browser was started, as the shell did, and
// 0 for a refused address or a failed start. Under ZEMBROLA_TEST nothing is
// started without a hook.
int  OS_OpenURL(const char* url);

using OS_OpenHook = bool (*)(const char* url);   // sees only addresses that passed the check
void OS_SetOpenHook(OS_OpenHook hook);

/*---- user and system ----*/

// The login name of the current user ("" when unknown).
std::string OS_LoginName();

struct OsVersion {
  int32_t platformId;   // always 0 here
  int32_t major, minor; // kernel version
  std::string text;     // "sysname release", e.g. "Linux 6.1.0-18-amd64"
};
// False when the system cannot say.
bool OS_GetVersion(OsVersion* out);

/*---- folders ----*/

// The user's application-data root, made when missing: $XDG_DATA_HOME when it
// is an absolute path, else ~/.local/share. The game appends
// "Harrowfen Studio/Zembrola" itself. "" when no home folder is known.
std::string    OS_AppDataFolder();
std::u16string OS_AppDataFolderWide();
// The user's configuration root, made when missing: $XDG_CONFIG_HOME, else ~/.config.
std::string    OS_ConfigFolder();

/*---- file system (UTF-8 paths) ----*/

bool OS_IsDirectory(const char* path);
bool OS_IsRegularFile(const char* path);
// True when something (of any kind) stands at the path.
bool OS_PathExists(const char* path);
// fopen, for regular files only: a folder, FIFO, device or socket is refused
// (none) without blocking on it. A refused path sets errno to EINVAL.
FILE* OS_OpenFile(const char* path, const char* mode);
// Saves data as the file at path: written to a temporary file beside it whose
// name no other process uses ("<name>.<pid>.<n>.tmp"), flushed to the disk and
// renamed over the old file; permissions as for open() (the umask applies).
// False leaves the old file as it was; so does a path that holds anything
// but a regular file. Temporaries of ours that a process no longer running
// left beside the file are removed first.
bool OS_SaveFile(const char* path, const void* data, size_t size, unsigned permissions);
// Renames from to to only when nothing stands at to; false otherwise.
bool OS_RenameNew(const char* from, const char* to);
// True when a new file can be created in the folder: one of a name no user
// file has is made and removed again; nothing already there is touched.
bool OS_CanCreateIn(const char* folder);
// Creates one folder; true when it exists afterwards.
bool OS_CreateDir(const char* path);
bool OS_DeleteFile(const char* path);
// The names of the regular files in a folder (links followed), sorted by
// their bytes; false when the folder cannot be read.
bool OS_ListFiles(const char* folder, std::vector<std::string>* names);
// Renames from over to in one step (an existing file at to is replaced).
bool OS_ReplaceFile(const char* from, const char* to);
// Flushes a written file to the disk; false when the system reports an error.
bool OS_SyncFile(FILE* file);

/*---- result-code names ----*/

// One registry of result-code names, filled by each platform part with its
// own names (the system's common ones here, the device's and the sound's at
// their first use). One code may carry another name in a part (0 is "S_OK"
// in general, "DS_OK" for the sound).
enum : int32_t { OS_RESULTS_SYSTEM = 0, OS_RESULTS_GFX = 1, OS_RESULTS_AUDIO = 2 };
// Registering a code again in the same part replaces its name; the name must
// live for the run.
void OS_RegisterResultName(int32_t code, const char* name, int32_t part = OS_RESULTS_SYSTEM);
// The part's name for the code, else the common name, else the first name
// any part gave it; none for an unknown code.
const char* OS_ResultName(int32_t code, int32_t part = OS_RESULTS_SYSTEM);
