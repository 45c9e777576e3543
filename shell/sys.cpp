// The folder search at start: where the archive is (install folder) and where
// the user's files go (data folder), then the log and the settings files.
#include "shell/sys.h"

#include <string>

#include "platform/dirs.h"
#include "platform/os.h"
#include "shell/cfg.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/paths.h"
#include "shell/reg.h"
#include "shell/utf.h"

namespace {

constexpr const char16_t* kArchive = u"Zembrola.lmo";
constexpr const char16_t* kSettings = u"Settings.txt";

bool ArchiveHere() { return FILE_Exists(u"", kArchive); }

// A folder as the install folder; "." (the current directory) when it is too
// long for the buffer, which is the same place once it is current.
void SetInstall(const std::string& folder) {
  std::u16string wide = UTF_FromUtf8(folder);
  if (wide.empty() || !UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, wide.c_str())) UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, u".");
}

// False when the joined folder does not fit.
bool Join(char16_t* out, const char16_t* folder, const char16_t* name) {
  return UTF_Copy(out, SYS_PATH_MAX, folder) && UTF_Append(out, SYS_PATH_MAX, u"/") &&
         UTF_Append(out, SYS_PATH_MAX, name);
}

}  // namespace

void SYS_FindInstallDir() {
  if (ArchiveHere()) {
    std::string current = DIRS_GetCurrent();
    SetInstall(current.empty() ? std::string(".") : current);
    return;
  }
  // Started from elsewhere: the executable's own folder, made current (the
  // quoted command-line path of the original start).
  std::string own = DIRS_ExecutableFolder();
  if (!own.empty() && DIRS_SetCurrent(own) && ArchiveHere()) {
    SetInstall(own);
    return;
  }
  SetInstall(".");
}

void SYS_FindDataDir() {
  std::u16string root = OS_AppDataFolderWide();
  char16_t maker[SYS_PATH_MAX];
  char16_t product[SYS_PATH_MAX];
  if (root.empty() || !Join(maker, root.c_str(), u"Harrowfen Studio") || !Join(product, maker, u"Zembrola")) {
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, SYS_InstallPath);
    return;
  }
  FILE_CreateDir(maker, nullptr);
  FILE_CreateDir(product, nullptr);
  if (FILE_Exists(product, kSettings)) {
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, product);
    return;
  }
  // The folder must take new files. The probe has a name no file of the
  // player's can have and is made only where nothing stands (a file named
  // like the product, as the original probe was, is the player's to keep).
  if (OS_CanCreateIn(UTF_ToUtf8(product).c_str())) {
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, product);
    return;
  }
  UTF_Copy(SYS_DataPath, SYS_PATH_MAX, SYS_InstallPath);
}

bool SYS_InitPaths() {
  SYS_FindInstallDir();
  SYS_FindDataDir();
  LOG_Open();
  // The registry key was opened before the log existed.
  REG_FlushLog();
  LOG_Write("Install Dir = \"%s\"", UTF_ToUtf8(SYS_InstallPath).c_str());
  LOG_Write("Data Dir = \"%s\"", UTF_ToUtf8(SYS_DataPath).c_str());
  CFG_ReadConfig();
  CFG_ReadSettings();   // after Config.txt, so Settings.txt wins
  return true;
}
