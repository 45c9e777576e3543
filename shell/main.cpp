// The executable's entry: everything else lives in zembrola_core.
#include "shell/app.h"

int main(int, char**) { return WinMain(nullptr); }
