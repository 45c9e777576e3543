// Folders at start: the install folder (archive, Config.txt) and the per-user
// data folder (settings, log, players), then the log and both settings files.
#pragma once

constexpr const char* SYS_ARCHIVE_NAME = "Zembrola.lmo";

bool SYS_InitPaths();       // once by WinMain; gives true
void SYS_FindInstallDir();  // sets SYS_InstallPath and makes it the current directory
void SYS_FindDataDir();     // sets SYS_DataPath
