// The two folders every path is built from: the install folder (archive,
// Config.txt) and the per-user data folder (Log.txt, settings, players).
// Filled once at start by the folder search; empty means the current folder.
#pragma once

constexpr int SYS_PATH_MAX = 512;

extern char16_t SYS_DataPath[SYS_PATH_MAX];
extern char16_t SYS_InstallPath[SYS_PATH_MAX];
