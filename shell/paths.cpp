// Storage of the two folders; the folder search fills them.
#include "shell/paths.h"

char16_t SYS_DataPath[SYS_PATH_MAX];
char16_t SYS_InstallPath[SYS_PATH_MAX];
