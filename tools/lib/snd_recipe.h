// Synthesised sounds from a recipe text (16-bit mono PCM). Commands:
//   rate HZ              sample rate (default 22050)
//   length SECONDS       duration (required, at most 10)
//   tone HZ [END_HZ]     pitch, sliding exponentially to END_HZ over the sound
//   wave sine|square|triangle|saw
//   harmonic N GAIN      adds the Nth harmonic of the same wave shape
//   noise GAIN           adds white noise (a fixed seed: the same every build)
//   attack SECONDS       linear fade in
//   decay SECONDS        exponential fall with this time constant (0: none)
//   lowpass HZ           a one-pole low-pass over the tone and noise (rumbles, hums)
//   tremolo HZ DEPTH     the level dips by DEPTH (0 to 1) HZ times a second
//   loop SECONDS         a looping sound: no end fade, and what follows the end is
//                        faded over the start for SECONDS, so the end runs on into the start
//   volume GAIN          peak level, 0 to 1 (default 0.5)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// False with a message naming the line.
bool SNDR_Render(std::string_view recipe, int* rate, std::vector<int16_t>* samples, std::string* error);
