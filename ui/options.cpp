// The options page: only its open flag exists so far.
#include "ui/options.h"

static bool OptionsOpen = false;

void OPTIONS_ClearOpen() { OptionsOpen = false; }
