// Placeholder until the sound module lands.
#include "sound/snd.h"

void SND_Update() {}
