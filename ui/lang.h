// The language table: every text the player reads, named by an id "T_...",
// read at start-up from the archive's language file (UTF-8, one entry a
// line), with single entries overridden by a second file; ten text
// parameters "~0".."~9" filled in by the code before a draw; the case tables,
// the player-name character check and the 8-bit <-> wide conversions.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int LANG_ID_SIZE = 16;            // an id without its "T_": 15 characters and a NUL
constexpr int LANG_LINE_MAX = 4095;         // characters of one entry's line after its opening quote
constexpr int LANG_EXTRA_ENTRIES = 10;      // room beyond the main file's "T_" count
constexpr int TEXT_PARAM_COUNT = 10;
constexpr int TEXT_PARAM_SIZE = 256;        // 255 characters and a NUL
constexpr int TEXT_EXPAND_SIZE = 8192;
constexpr int TEXT_TEMP_SIZE = 4096;
constexpr int TEXT_LOOKUPA_SIZE = 512;
constexpr int TEXT_CASE_TABLE_SIZE = 0x452; // up to and including U+0451

enum : int32_t {
  LANG_EN = 0, LANG_GE = 1, LANG_FR = 2, LANG_SP = 3, LANG_IT = 4, LANG_DU = 5,
  LANG_DA = 6, LANG_BR = 7, LANG_SW = 8, LANG_JA = 9, LANG_RU = 10,
};

enum : int32_t { TEXT_CASE_UPPER = 1, TEXT_CASE_TITLE = 2, TEXT_CASE_LOWER = 3 };

struct LanguageEntry {
  char16_t  id[LANG_ID_SIZE];   // without "T_"; empty in the terminator
  char16_t* text;               // tracked allocation; none in the terminator
};

struct LanguageTableRec {
  LanguageEntry* entries;       // sorted by id (case-insensitive) after LANG_Load, then the terminator
  int32_t        count;         // entries, the terminator included once added
  int32_t        capacity;
  LanguageEntry* index[256];    // first entry whose id begins with exactly that character
};
extern LanguageTableRec LanguageTable;

extern int32_t LANG_Id;         // language of the texts, LANG_*; 0 at start
extern uint8_t LANG_Loose;      // texts came from the install folder's "Language.txt"

extern char16_t TextParams[TEXT_PARAM_COUNT][TEXT_PARAM_SIZE];

/*---- the table ----*/

void TEXT_Init();     // LANG_Load, then the fonts, then font 0
void TEXT_Update();   // once a frame: Shift+Ctrl+L reloads loose texts
void LANG_Load();     // builds the table (a failure is fatal and sets the quit flag)
// Reads one language file by content id into the table (the loose file when
// the main one is missing; a missing override is silent). False after a
// fatal report.
bool LANG_Read(const char* cid, bool override);
// The same on the bytes of a file; what names it in messages.
bool LANG_ReadText(const uint8_t* data, size_t size, bool override);
// Frees every entry and the table.
void LANG_Free();

// The next UTF-8 character of data[*pos..size): -1 at the end, for a NUL, an
// invalid lead byte and a sequence cut off by the end; beyond U+FFFF cut to 16 bits.
int32_t LANG_ReadChar(const uint8_t* data, size_t size, size_t* pos);
bool LANG_CheckBOM(const uint8_t* data, size_t size);
// The entry of an id "T_..." (first character exact, the rest without case), or none.
LanguageEntry* LANG_FindEntry(const char16_t* id);

/*---- texts ----*/

// The entry's text for an id that has one, else the text itself; parameters
// expanded either way, into the shared expansion buffer. None for none.
const char16_t* TEXT_Lookup(const char16_t* text);
const char16_t* TEXT_LookupA(const char* text);   // at most 511 characters
const char16_t* TEXT_ExpandParams(const char16_t* text);
void TEXT_SetParamInt(int32_t n, int32_t value);
void TEXT_SetParamText(int32_t n, const char* text);   // looked up now, at most 255 characters
void TEXT_SetParamWide(int32_t n, const char16_t* text);
void TEXT_ClearParams();

// In place: TEXT_CASE_UPPER, _TITLE or _LOWER; other types change nothing.
void TEXT_ChangeCase(char16_t* text, int32_t type);
void TEXT_ChangeCaseA(char* text, int32_t type);
bool TEXT_IsNameChar(char16_t c, bool allowFileChars);

// Conversions into the caller's buffer of cap units (NUL included), each
// byte taken as the code 0..255; narrowing drops codes of 256 and above.
void TEXT_ToWide(const char* text, char16_t* out, size_t cap);
void TEXT_CopyWide(const char16_t* text, char16_t* out, size_t cap);
void TEXT_ToNarrow(const char16_t* text, char* out, size_t cap);
const char16_t* TEXT_ToWideTemp(const char* text);   // shared buffer of 4096
const char*     TEXT_ToNarrowTemp(const char16_t* text);
// Replaces every occurrence of word (A-Z and a-z equal when asked), at most
// 4095 characters of result; gives the count.
int32_t TEXT_ReplaceAll(char* text, size_t cap, const char* word, const char* replacement, bool ignoreCase);
