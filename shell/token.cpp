// The token reader and writer shared by Config.txt, Settings.txt, materials,
// fonts, skeletons and the player files. Every read stops at the text's NUL
// and at the buffer it fills; the write buffer grows instead of overflowing.
#include "shell/token.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/utf.h"

// Reads and writes token text through the one global ParseState, so a single text is open at a
// time and beginning another ends it, saving and freeing it where that applies. Reading starts at
// PARSE_Begin or PARSE_BeginFile, then PARSE_Unscramble if the text may be scrambled, and the
// readers move the shared cursor forward word by word. Writing starts at PARSE_BeginWrite and goes
// through PARSE_Append, which works from length and leaves the cursor at the start. PARSE_Scramble
// belongs after the last write, and PARSE_End then saves the bytes.
ParseStateRec ParseState;

// Parentheses count as blanks, so "#KEY(12)" reads as the two words "#KEY" and "12".
static bool PARSE_IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ')' ||
         (c == ',' && ParseState.commasSeparate);
}

static void PARSE_SkipSeparators() {
  char* p = ParseState.cursor;
  if (!p) return;
  while (*p && PARSE_IsSeparator(*p)) p++;
  ParseState.cursor = p;
}

static bool PARSE_HasBom(const char* text, int32_t length) {
  return length >= 3 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF;
}

// Points the cursor at the first word of the text.
static void PARSE_Restart() {
  ParseState.cursor = ParseState.text;
  // The mark is not a separator, so left in place it would become part of the first word.
  if (ParseState.text && PARSE_HasBom(ParseState.text, ParseState.length)) ParseState.cursor += 3;
  PARSE_SkipSeparators();
}

/*---- begin and end ----*/

bool PARSE_End() {
  // Stays true when there was nothing to save, so calling this with no text open is harmless.
  bool ok = true;
  if (ParseState.outputPath[0] && ParseState.text) {
    // Saved by its length: a scrambled text may hold a NUL byte.
    ok = FILE_Save(ParseState.outputPath, nullptr, ParseState.text, ParseState.length);
    if (!ok) LOG_Write("PARSE_End : Couldn't save \"%s\"", UTF_ToUtf8(ParseState.outputPath).c_str());
  }
  // Cleared even after a failed save, so the next text cannot be written to this path.
  ParseState.outputPath[0] = 0;
  if (ParseState.owned && ParseState.text) MEM_Free(ParseState.text, nullptr);
  ParseState.owned = 0;
  ParseState.text = nullptr;
  ParseState.cursor = nullptr;
  ParseState.length = 0;
  ParseState.capacity = 0;
  return ok;
}

void PARSE_Begin(char* text, bool commasSeparate) {
  // Beginning the text that is already open only restarts it (ending it would free it).
  if (!text || text != ParseState.text) {
    PARSE_End();
    ParseState.text = text;
    ParseState.length = text ? (int32_t)strnlen(text, INT32_MAX) : 0;
  } else if (!ParseState.owned) {
    // An owned text keeps its known length instead, since strnlen would stop at a NUL inside it.
    ParseState.length = (int32_t)strnlen(text, INT32_MAX);   // the caller may have changed it
  }
  ParseState.commasSeparate = commasSeparate;
  PARSE_Restart();
}

// The old text is ended before the load, so a failed load leaves nothing open. Capacity stays 0
// after PARSE_End, which makes PARSE_Append refuse to write into a loaded file.
bool PARSE_BeginFile(const char16_t* path, bool commasSeparate) {
  PARSE_End();
  int32_t size = 0;
  uint8_t* data = FILE_Load(path, nullptr, &size);
  if (!data) return false;
  ParseState.text = (char*)data;
  ParseState.length = size;
  ParseState.owned = 1;
  ParseState.commasSeparate = commasSeparate;
  PARSE_Restart();
  return true;
}

// Plain 7-bit text passes through untouched, so callers need not know which kind they loaded. For
// example 'A' is stored as 0x41 ^ 0xB5 = 0xF4, whose top bit is set, and the same XOR gives 0x41
// back.
void PARSE_Unscramble() {
  char* text = ParseState.text;
  if (!text || !((uint8_t)text[0] & 0x80)) return;
  // A byte-order mark says the text is plain, not scrambled.
  if (PARSE_HasBom(text, ParseState.length)) return;
  // Runs by length, not to a NUL, because a plain byte equal to the key is stored as 0.
  for (int32_t i = 0; i < ParseState.length; i++) text[i] = (char)(text[i] ^ PARSE_SCRAMBLE_KEY);
  PARSE_Restart();
}

/*---- readers ----*/

char* PARSE_Word(char* buffer, size_t cap) {
  if (!buffer) {
    buffer = ParseState.word;
    cap = sizeof ParseState.word;
  }
  char* p = ParseState.cursor;
  if (!p || !*p || cap == 0) return nullptr;
  size_t n = 0;
  while (*p && !PARSE_IsSeparator(*p)) {
    if (n + 1 < cap) buffer[n++] = *p;
    p++;
  }
  buffer[n] = 0;
  ParseState.cursor = p;
  PARSE_SkipSeparators();
  return buffer;
}

// Reads digits up to the first other character: "12abc" gives 12, "abc" gives 0.
int32_t PARSE_Int() {
  char word[PARSE_BUFFER_SIZE];
  if (!PARSE_Word(word, sizeof word)) return 0;
  const char* p = word;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    // The limit is one above INT32_MAX so that -2147483648 is read exactly; a positive 2147483648
    // is lowered to 2147483647 below.
    if (value > (int64_t)INT32_MAX + 1) value = (int64_t)INT32_MAX + 1;   // saturate, never overflow
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return (int32_t)value;
}

float PARSE_Float() {
  char word[PARSE_BUFFER_SIZE];
  if (!PARSE_Word(word, sizeof word)) return 0;
  const char* p = word;
  // std::from_chars takes a leading '-' but not a '+'.
  if (*p == '+') p++;
  float value = 0;
  auto result = std::from_chars(p, word + strlen(word), value);
  // The finite test is needed because from_chars accepts "inf" and "nan" as numbers.
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

bool PARSE_Bool() {
  char word[PARSE_BUFFER_SIZE];
  if (!PARSE_Word(word, sizeof word)) return false;
  // Lower case only: "t" and "true" are true, "T" and "1" are false.
  return word[0] == 't';
}

char* PARSE_String(char* buffer, size_t cap) {
  if (!buffer) {
    buffer = ParseState.word;
    cap = sizeof ParseState.word;
  }
  char* p = ParseState.cursor;
  // The cursor does not move on this return, so the caller can try another reader on the same
  // token.
  if (!p || *p != '"' || cap == 0) return nullptr;
  p++;
  size_t n = 0;
  // Separators are kept inside the quotes. There is no escape character, so the first quote ends
  // the text.
  while (*p && *p != '"') {
    if (n + 1 < cap) buffer[n++] = *p;
    p++;
  }
  buffer[n] = 0;
  if (*p == '"') p++;   // a text without its closing quote ends with the text
  ParseState.cursor = p;
  PARSE_SkipSeparators();
  return buffer;
}

char16_t* PARSE_WideString(char16_t* buffer, size_t cap) {
  if (!buffer) {
    buffer = ParseState.wide;
    // The capacity counts UTF-16 units, not bytes.
    cap = sizeof ParseState.wide / sizeof ParseState.wide[0];
  }
  char* p = ParseState.cursor;
  if (!p || *p != '"' || cap == 0) return nullptr;
  p++;
  size_t n = 0;
  // A second quote right after the first selects the coded form: ""72 105 " gives "Hi". An empty
  // coded text is therefore three quotes in a row.
  if (*p == '"') {
    // Coded form: decimal codes, each ended by a blank. Anything else inside is skipped.
    p++;
    while (*p && *p != '"') {
      if (*p >= '0' && *p <= '9') {
        uint32_t code = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
          code = code * 10 + (uint32_t)(*p - '0');
          if (code > 0xFFFF) code = 0xFFFF;   // an oversized code saturates
        }
        if (n + 1 < cap) buffer[n++] = (char16_t)code;
      } else {
        p++;
      }
    }
  } else {
    while (*p && *p != '"') {
      if (n + 1 < cap) buffer[n++] = UTF_FromCp1252((uint8_t)*p);
      p++;
    }
  }
  buffer[n] = 0;
  if (*p == '"') p++;
  ParseState.cursor = p;
  PARSE_SkipSeparators();
  return buffer;
}

static bool PARSE_SameKey(const char* a, const char* b) {
  for (;; a++, b++) {
    char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// Searches from the top on each call, so the order of keys in the text is free and the first of
// two equal keys wins. After "#VOLUME(80)" is found the cursor is on 80, ready for PARSE_Int. A
// different text that was open is ended first.
bool PARSE_FindKey(char* text, const char* key) {
  PARSE_Begin(text, true);
  if (!key) return false;
  char word[PARSE_BUFFER_SIZE];
  while (PARSE_Word(word, sizeof word)) {
    if (word[0] == '#' && PARSE_SameKey(word + 1, key)) return true;
  }
  return false;
}

// Takes a run of line ends at once, so "\r\n" and empty lines are passed together. Blanks that
// indent the next line are left for PARSE_SkipSpace.
void PARSE_NextLine() {
  char* p = ParseState.cursor;
  if (!p) return;
  while (*p && *p != '\n' && *p != '\r') p++;
  while (*p == '\n' || *p == '\r') p++;
  ParseState.cursor = p;
}

char PARSE_SkipSpace(bool skipComments) {
  if (!ParseState.cursor) return 0;
  for (;;) {
    PARSE_SkipSeparators();
    char* p = ParseState.cursor;
    // p[1] can be read because p[0] is not the NUL. A "//" counts only where a word would start,
    // so "a//b" stays one word.
    if (skipComments && p[0] == '/' && p[1] == '/') {
      PARSE_NextLine();
      continue;
    }
    return *p;
  }
}

/*---- writing ----*/

void PARSE_BeginWrite(const char16_t* path, int32_t capacity) {
  PARSE_End();
  // Even an empty text needs room for its NUL.
  if (capacity < 1) capacity = 1;
  char* text = (char*)MEM_Alloc((size_t)capacity, nullptr);
  // Nothing is open after a failed allocation, so the writes that follow do nothing.
  if (!text) return;
  text[0] = 0;
  ParseState.text = ParseState.cursor = text;
  ParseState.owned = 1;
  ParseState.length = 0;
  ParseState.capacity = capacity;
  ParseState.commasSeparate = 0;
  if (!UTF_Copy(ParseState.outputPath, PARSE_BUFFER_SIZE, path)) {
    // UTF_Copy leaves a cut path behind, which could name a different file.
    ParseState.outputPath[0] = 0;
    LOG_Write("PARSE_BeginWrite : Path too long, the text will not be saved");
  }
}

// Appends n bytes to the written text, growing its buffer when it is full.
static void PARSE_Append(const char* bytes, size_t n) {
  if (!ParseState.text || !ParseState.owned || ParseState.capacity <= 0) return;
  // One more byte for the NUL. With capacity 16 and length 10, adding 10 bytes needs 21 and grows
  // to 32; adding 40 needs 51 and grows to 51.
  size_t need = (size_t)ParseState.length + n + 1;
  if (need > (size_t)INT32_MAX) return;
  if (need > (size_t)ParseState.capacity) {
    size_t grown = (size_t)ParseState.capacity * 2;
    if (grown < need) grown = need;
    if (grown > (size_t)INT32_MAX) grown = (size_t)INT32_MAX;
    char* bigger = (char*)MEM_Alloc(grown, nullptr);
    if (!bigger) return;
    memcpy(bigger, ParseState.text, (size_t)ParseState.length + 1);
    MEM_Free(ParseState.text, nullptr);
    ParseState.text = ParseState.cursor = bigger;
    ParseState.capacity = (int32_t)grown;
  }
  memcpy(ParseState.text + ParseState.length, bytes, n);
  ParseState.length += (int32_t)n;
  ParseState.text[ParseState.length] = 0;
}

static void PARSE_AppendText(const char* text) { PARSE_Append(text, strlen(text)); }

// The leading blank, written by the other writers too, keeps this token apart from the one before.
void PARSE_WriteKey(const char* word) {
  PARSE_AppendText(" ");
  PARSE_AppendText(word ? word : "");
}

// The text is not escaped, so a quote inside it would end it early when read back.
void PARSE_WriteString(const char* text) {
  PARSE_AppendText(" \"");
  PARSE_AppendText(text ? text : "");
  PARSE_AppendText("\"");
}

// Writes "Hi" as ""72 105 ", the coded form PARSE_WideString reads. Quotes and characters beyond
// ASCII survive as digits, and the output stays 7-bit, as scrambling needs.
void PARSE_WriteWideString(const char16_t* text) {
  PARSE_AppendText(" \"\"");
  for (const char16_t* p = text; p && *p; p++) {
    char* end = std::to_chars(ParseState.scratch, ParseState.scratch + 16, (int)*p).ptr;
    *end++ = ' ';
    PARSE_Append(ParseState.scratch, (size_t)(end - ParseState.scratch));
  }
  PARSE_AppendText("\"");
}

void PARSE_WriteInt(int32_t value) {
  ParseState.scratch[0] = ' ';
  char* end = std::to_chars(ParseState.scratch + 1, ParseState.scratch + 32, value).ptr;
  PARSE_Append(ParseState.scratch, (size_t)(end - ParseState.scratch));
}

void PARSE_WriteBool(bool value) { PARSE_AppendText(value ? " t" : " f"); }

// Extra decimals are cut, not rounded: 0.999 with 2 decimals gives "0.99". Trailing zeros then go,
// so 1.5 with all six gives "1.5" and 2 gives "2".
void PARSE_WriteFloat(float value, int32_t decimals) {
  char* s = ParseState.scratch;
  s[0] = ' ';
  // "%f" without the locale: fixed, six decimals.
  auto result = std::to_chars(s + 1, s + sizeof ParseState.scratch - 1, (double)value,
                              std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return;
  *result.ptr = 0;
  char* point = strchr(s + 1, '.');
  if (point && decimals >= 0) {
    if (decimals == 0) {
      *point = 0;
      // Without a point the zero trimming below is skipped; otherwise 100.7 with 0 decimals would
      // shrink from "100" to "1".
      point = nullptr;
    } else if ((size_t)decimals < strlen(point + 1)) {
      point[1 + decimals] = 0;
    }
  }
  if (point) {
    size_t length = strlen(s);
    while (length > 0 && s[length - 1] == '0') s[--length] = 0;
    if (length > 0 && s[length - 1] == '.') s[--length] = 0;
  }
  PARSE_AppendText(s);
}

// A text that already looks scrambled is left alone, so a second call does not undo the first.
// Bytes appended afterwards would stay plain.
void PARSE_Scramble() {
  char* text = ParseState.text;
  if (!text || ((uint8_t)text[0] & 0x80)) return;
  for (int32_t i = 0; i < ParseState.length; i++) text[i] = (char)(text[i] ^ PARSE_SCRAMBLE_KEY);
}
