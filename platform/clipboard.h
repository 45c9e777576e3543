// The X11 clipboard that outlives the game. X serves a selection only while
// its owner answers requests, so the text is handed to a small process of
// our own (this program started again in a serving mode) that owns the
// clipboard until another program takes it over, as clipboard tools do.
#pragma once
#include <cstddef>

// Starts the serving process with the text; true once it owns the clipboard
// of the display in $DISPLAY. False when there is no X display or it could not
// start or take the clipboard (the caller may then try another way).
bool CLIP_ServeText(const char* text, size_t size);
