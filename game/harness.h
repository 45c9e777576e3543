// The game's side of scripted runs (shell/replay.h): where a world point is
// seen on the screen, the drawn frame as a picture, and the game's state as
// a text a test can read: the mode, the level and its end state, the play
// state, whether the board has settled, the camera that shows the frame and
// the scenes playing, the window and where its picture is shown,
// the current player's options and level records, every text of the pages
// on the screen with its box and its laid-out size in pixels, and every
// living block with its cell and where it is seen. Scripts find the pages'
// elements by name ("over NAME") and wait on any line of this text or on
// an element being shown ("await mode 2", "await shown play").
#pragma once
#include <string>

void HARNESS_Init();   // starts a scripted run the environment asks for, and registers the entries

bool HARNESS_WorldToPixel(float x, float y, float z, int* px, int* py);
// The back buffer of the frame being drawn as a binary PPM image.
bool HARNESS_WritePicture(const char* path);
// The state text, and that text written to a file.
std::string HARNESS_StateText();
bool HARNESS_WriteState(const char* path);
