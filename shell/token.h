// Text token files: words separated by blanks, tabs, line ends and
// parentheses, settings written as "#KEY(value)". One global cursor reads or
// writes one text at a time; player files are stored scrambled.
#pragma once
#include <cstddef>
#include <cstdint>
#include "shell/scramble.h"   // PARSE_SCRAMBLE_KEY, shared with the tools

constexpr int PARSE_BUFFER_SIZE = 512;

struct ParseStateRec {
  char*    text;                            // NUL-terminated text being read or written
  char*    cursor;                          // reading: next unread character; writing: the start
  uint8_t  commasSeparate;                  // ',' is a separator too
  uint8_t  owned;                           // text belongs to this module, freed at the end
  char16_t outputPath[PARSE_BUFFER_SIZE];   // where the ending text is saved; empty: not saved
  char     word[PARSE_BUFFER_SIZE];         // shared result of the word readers
  char16_t wide[PARSE_BUFFER_SIZE];         // shared result of PARSE_WideString
  char     scratch[PARSE_BUFFER_SIZE];      // each written token is formatted here
  int32_t  length;                          // bytes of text (a scrambled text may hold a NUL)
  int32_t  capacity;                        // size of an owned write buffer; it grows when full
};
extern ParseStateRec ParseState;

/*---- reading ----*/

// Ends the open text and starts reading a NUL-terminated text that stays the
// caller's. A leading UTF-8 byte-order mark is skipped.
void PARSE_Begin(char* text, bool commasSeparate);
// Reads a whole file into an owned text; false (nothing open) when it does not open.
bool PARSE_BeginFile(const char16_t* path, bool commasSeparate);
// When the first byte has its top bit set, unscrambles the whole text and reads it from the start.
void PARSE_Unscramble();

// The next word in buffer (capacity cap, NUL included; the shared word buffer
// when none), or none at the end of the text. A longer word is cut to fit and
// its rest skipped.
char* PARSE_Word(char* buffer = nullptr, size_t cap = PARSE_BUFFER_SIZE);
// The next word as a decimal integer (prefix read, saturated to int32); 0 when absent or no number.
int32_t PARSE_Int();
// The next word as a float; 0 when absent, no number or out of range.
float PARSE_Float();
// True when the next word begins with 't'.
bool PARSE_Bool();
// A double-quoted text, or none when the next character is not a quote.
char* PARSE_String(char* buffer = nullptr, size_t cap = PARSE_BUFFER_SIZE);
// A double-quoted text as UTF-16 (coded form after two quotes, else one code a byte), or none.
char16_t* PARSE_WideString(char16_t* buffer = nullptr, size_t cap = PARSE_BUFFER_SIZE);
// Restarts reading text with commas separating and stops just after the
// first word "#key" (any case); false, cursor at the end, when absent.
bool PARSE_FindKey(char* text, const char* key);
// Moves past separators (and "//" line comments when asked); gives the next character.
char PARSE_SkipSpace(bool skipComments);
// Moves past the rest of the line and the line ends after it.
void PARSE_NextLine();
// Saves a written text to its path, frees an owned text; false (logged) when the save failed.
bool PARSE_End();

/*---- writing ----*/

// Ends the open text and starts an empty owned text of capacity bytes, saved to path by PARSE_End.
void PARSE_BeginWrite(const char16_t* path, int32_t capacity);
void PARSE_WriteKey(const char* word);               // " %s"
void PARSE_WriteString(const char* text);            // " \"%s\""
void PARSE_WriteWideString(const char16_t* text);    // blank, two quotes, "%d " per code, quote
void PARSE_WriteInt(int32_t value);                  // " %d"
void PARSE_WriteBool(bool value);                    // " t" or " f"
void PARSE_WriteFloat(float value, int32_t decimals);   // "%f" shortened; decimals < 0: all six
// XORs the whole text with the key unless its first byte already has the top bit set.
void PARSE_Scramble();
