// Samples, play channels, volume groups and positional emitters.
#pragma once

void SND_Update();   // once per frame, and at once when the window loses focus
