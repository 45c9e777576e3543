// Scramble keys shared by the game and the content tools. The archive header
// and the player files are scrambled with them; changing a value makes every
// archive or player file written before unreadable.
#pragma once
#include <cstdint>

// XORed over the 20 header bytes of a content archive (byte i with key[i % 8]).
inline constexpr uint8_t LMO_HEADER_KEY[8] = {0x5B, 0xC2, 0x17, 0xE9, 0x3A, 0x84, 0x6D, 0xF0};
// Scrambles or unscrambles (the same XOR) an archive header in place; the
// reader and the archive writer both go through it.
inline void LMO_ScrambleHeader(uint8_t* header20) {
  for (int i = 0; i < 20; i++) header20[i] ^= LMO_HEADER_KEY[i % 8];
}

// XORed over every byte of a scrambled player file; the top bit is always set,
// so a scrambled text of 7-bit characters is recognised by its first byte.
inline constexpr uint8_t PARSE_SCRAMBLE_KEY = 0xB5;
static_assert(PARSE_SCRAMBLE_KEY & 0x80, "the scramble key must have its top bit set");
