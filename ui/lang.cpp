// The language table and the text services around it. LANG_Load builds the
// table once at start-up (TEXT_Init); everything that draws text looks its
// ids up here and has the parameters expanded into one shared buffer.
#include "ui/lang.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/app.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "ui/font.h"
#include "ui/text.h"

LanguageTableRec LanguageTable;
int32_t LANG_Id = LANG_EN;
uint8_t LANG_Loose = 0;
char16_t TextParams[TEXT_PARAM_COUNT][TEXT_PARAM_SIZE];

namespace {

constexpr const char* kMainCID = "TXT_LANGUAGE";
constexpr const char* kOverrideCID = "TXT_LANGUAGEEX";
constexpr const char16_t* kLooseFile = u"Language.txt";
constexpr const char* kTableTag = "Language Entry Table";

char16_t ExpandBuffer[TEXT_EXPAND_SIZE];
char16_t WideTemp[TEXT_TEMP_SIZE];
char     NarrowTemp[TEXT_TEMP_SIZE];
char16_t LookupABuffer[TEXT_LOOKUPA_SIZE];

char16_t UpperTable[TEXT_CASE_TABLE_SIZE];
char16_t LowerTable[TEXT_CASE_TABLE_SIZE];

void BuildCaseTables() {
  std::memset(UpperTable, 0, sizeof UpperTable);
  std::memset(LowerTable, 0, sizeof LowerTable);
  auto pair = [](char16_t small, char16_t capital) {
    UpperTable[small] = capital;
    LowerTable[capital] = small;
  };
  for (char16_t c = u'a'; c <= u'z'; c++) pair(c, (char16_t)(c - 0x20));
  // The Latin-1 letters of the list; each capital lies 0x20 below its small letter.
  for (char16_t c : std::u16string_view(u"àâçéèêëîïôûùüäöñáíóúåæøãõ")) pair(c, (char16_t)(c - 0x20));
  pair(u'ÿ', u'\u0178');
  for (char16_t c = 0x0430; c <= 0x044F; c++) pair(c, (char16_t)(c - 0x20));
  pair(0x0451, 0x0401);
  pair(0x0133, 0x0132);
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 0x20) : c; }

std::string Utf8(const char16_t* text) { return UTF_ToUtf8(std::u16string_view(text, UTF_Len(text))); }

// The table's entries and texts; the room stays.
void ClearEntries() {
  for (int32_t i = 0; i < LanguageTable.count; i++)
    if (LanguageTable.entries[i].text) MEM_Free(LanguageTable.entries[i].text, kTableTag);
  LanguageTable.count = 0;
  std::memset(LanguageTable.index, 0, sizeof LanguageTable.index);
}

// Places where a byte "T" is directly followed by "_".
int32_t CountIds(const uint8_t* data, size_t size) {
  int32_t n = 0;
  for (size_t i = 0; i + 1 < size; i++)
    if (data[i] == 'T' && data[i + 1] == '_') n++;
  return n;
}

void Allocate(int32_t capacity) {
  LANG_Free();
  // One more than the capacity: the terminator always has its place.
  LanguageTable.entries =
      (LanguageEntry*)MEM_Calloc(sizeof(LanguageEntry) * (size_t)(capacity + 1), kTableTag);
  LanguageTable.capacity = capacity;
  LanguageTable.count = 0;
}

char16_t* CopyText(const char16_t* text, size_t length) {
  char16_t* copy = (char16_t*)MEM_Alloc((length + 1) * sizeof(char16_t), kTableTag);
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

bool Invalid(const char16_t* id) {
  ERR_Fatal("Invalid String Detected : %s", Utf8(id).c_str());
  return false;
}

bool LineEnd(int32_t c) { return c < 0 || c == '\n' || c == '\r'; }

// One entry after its "T_": the id, the opening quote on the same line, the
// rest of the line up to its last quote.
bool ReadEntry(const uint8_t* data, size_t size, size_t* pos, bool override) {
  char16_t id[LANG_ID_SIZE] = {0};
  int32_t length = 0;
  for (;;) {
    const int32_t c = LANG_ReadChar(data, size, pos);
    if (c == ' ' || c == '\t') break;
    if (LineEnd(c)) return Invalid(id);   // the id's line has no text
    if (length == LANG_ID_SIZE - 1) {
      ERR_Fatal("Language id too long : %s", Utf8(id).c_str());
      return false;
    }
    id[length++] = (char16_t)c;
  }
  if (length == 0) return Invalid(id);
  // The opening quote belongs to the id's own line: a line without one
  // must not take the next line's text.
  for (;;) {
    const int32_t c = LANG_ReadChar(data, size, pos);
    if (c == '"') break;
    if (LineEnd(c)) return Invalid(id);
  }
  static char16_t line[LANG_LINE_MAX + 1];
  int32_t n = 0, lastQuote = -1;
  for (;;) {
    const int32_t c = LANG_ReadChar(data, size, pos);
    if (LineEnd(c)) break;
    if (n == LANG_LINE_MAX) {
      ERR_Fatal("Language line too long : %s", Utf8(id).c_str());
      return false;
    }
    if (c == '"') lastQuote = n;
    line[n++] = (char16_t)c;
  }
  if (lastQuote < 0) return Invalid(id);

  if (override) {
    for (int32_t i = 0; i < LanguageTable.count; i++) {
      LanguageEntry& e = LanguageTable.entries[i];
      if (e.text && UTF_ICmp(e.id, id) == 0) {
        MEM_Free(e.text, kTableTag);
        e.text = CopyText(line, (size_t)lastQuote);
        return true;
      }
    }
    ERR_Fatal("Could not find a language entry : %s", Utf8(id).c_str());
    return false;
  }
  if (LanguageTable.count >= LanguageTable.capacity) {
    ERR_Fatal("Read too many language entries");
    return false;
  }
  LanguageEntry& e = LanguageTable.entries[LanguageTable.count++];
  std::memcpy(e.id, id, sizeof id);
  e.text = CopyText(line, (size_t)lastQuote);
  return true;
}

void SortAndIndex() {
  // Stable, like the passes of neighbour swaps the order is defined by, and as quick as a sort.
  std::stable_sort(LanguageTable.entries, LanguageTable.entries + LanguageTable.count,
                   [](const LanguageEntry& a, const LanguageEntry& b) { return UTF_ICmp(a.id, b.id) < 0; });
  LanguageTable.entries[LanguageTable.count] = LanguageEntry{};   // the terminator
  const int32_t live = LanguageTable.count++;
  std::memset(LanguageTable.index, 0, sizeof LanguageTable.index);
  for (int32_t i = 0; i < live; i++) {
    LanguageEntry& e = LanguageTable.entries[i];
    if (e.id[0] < 256 && !LanguageTable.index[e.id[0]]) LanguageTable.index[e.id[0]] = &e;
  }
}

void SetLanguageId() {
  static const char* const kCodes[] = {"EN", "GE", "FR", "SP", "IT", "DU", "DA", "BR", "SW", "JA", "RU"};
  const LanguageEntry* e = LANG_FindEntry(u"T_LANGUAGE");
  if (!e || !e->text || !e->text[0]) return;
  for (int32_t i = 0; i < (int32_t)(sizeof kCodes / sizeof kCodes[0]); i++)
    if (e->text[0] == (char16_t)kCodes[i][0] && e->text[1] == (char16_t)kCodes[i][1]) {
      LANG_Id = i;
      return;
    }
}

}  // namespace

/*---- the table ----------------------------------------------------------------*/

void TEXT_Init() {
  LANG_Load();
  FONT_LoadAll();
  FONT_Select(0);
  TEXT_RegisterPanel();
}

void TEXT_Update() {
  if (!LANG_Loose) return;
  if ((KeyState.modifiers & (KEYMOD_SHIFT | KEYMOD_CTRL)) != (KEYMOD_SHIFT | KEYMOD_CTRL)) return;
  if (KeyState.keyPressedThisFrame == 'L') LANG_Load();
}

void LANG_Free() {
  if (LanguageTable.entries) {
    ClearEntries();
    MEM_Free(LanguageTable.entries, kTableTag);
  }
  LanguageTable = LanguageTableRec{};
}

void LANG_Load() {
  // 1. The main file: the archive's, else the loose one of the install folder.
  int32_t capacity = 0;
  if (uint8_t* data = LMO_LoadCID(kMainCID, false)) {
    capacity = CountIds(data, (size_t)LmoCurrentItem.size);
    LMO_ReleaseCID();
  } else {
    int32_t size = 0;
    uint8_t* loose = FILE_Load(SYS_InstallPath, kLooseFile, &size);
    if (!loose) {
      LOG_Fatal("Could not find main language file.");
      AppState.quit = 1;
      return;
    }
    LANG_Loose = 1;
    capacity = CountIds(loose, (size_t)size);
    MEM_Free(loose, "Language.txt");
  }
  // 2. A reload frees the table it replaces.
  Allocate(capacity + LANG_EXTRA_ENTRIES);
  // 3. The entries, then the overrides.
  if (LANG_Read(kMainCID, false)) LANG_Read(kOverrideCID, true);
  // 4-6. Sorted, ended, indexed.
  SortAndIndex();
  // 7. The keys that asked for a reload are not taken as held.
  KeyState.modifiers = 0;
  // 8, 9.
  SetLanguageId();
  BuildCaseTables();
}

bool LANG_Read(const char* cid, bool override) {
  if (uint8_t* data = LMO_LoadCID(cid, false)) {
    const bool ok = LANG_ReadText(data, (size_t)LmoCurrentItem.size, override);
    LMO_ReleaseCID();
    return ok;
  }
  if (override) return true;
  int32_t size = 0;
  uint8_t* loose = FILE_Load(SYS_InstallPath, kLooseFile, &size);
  if (!loose) {
    ERR_Fatal("Unable to open language file.");
    return false;
  }
  const bool ok = LANG_ReadText(loose, (size_t)size, override);
  MEM_Free(loose, "Language.txt");
  return ok;
}

bool LANG_ReadText(const uint8_t* data, size_t size, bool override) {
  if (!LanguageTable.entries) Allocate(CountIds(data, size) + LANG_EXTRA_ENTRIES);
  if (!override) ClearEntries();
  if (!LANG_CheckBOM(data, size)) {
    ERR_Fatal("Language file is not UTF8.");
    return false;
  }
  size_t pos = 3;
  for (;;) {
    const int32_t c = LANG_ReadChar(data, size, &pos);
    if (c < 0) return true;
    if (c == '/') {
      int32_t d;
      do d = LANG_ReadChar(data, size, &pos);
      while (!LineEnd(d));
      if (d < 0) return true;
      continue;
    }
    if (c != 'T') continue;
    size_t next = pos;
    if (LANG_ReadChar(data, size, &next) != '_') continue;   // the next character is read as usual
    pos = next;
    if (!ReadEntry(data, size, &pos, override)) return false;
  }
}

int32_t LANG_ReadChar(const uint8_t* data, size_t size, size_t* pos) {
  if (*pos >= size) return -1;
  const uint8_t lead = data[(*pos)++];
  if (lead == 0) return -1;
  if (lead < 0x80) return lead;
  int follow;
  uint32_t code;
  if ((lead & 0xE0) == 0xC0) follow = 1, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) follow = 2, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) follow = 3, code = lead & 0x07;
  else return -1;
  // The following bytes are taken as they are, but never past the end.
  if (size - *pos < (size_t)follow) {
    *pos = size;
    return -1;
  }
  for (int i = 0; i < follow; i++) code = (code << 6) | (data[(*pos)++] & 0x3F);
  return (int32_t)(code & 0xFFFF);
}

bool LANG_CheckBOM(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

LanguageEntry* LANG_FindEntry(const char16_t* id) {
  if (!id || id[0] != u'T' || id[1] != u'_') return nullptr;
  const char16_t first = id[2];
  if (first >= 256) return nullptr;
  LanguageEntry* e = LanguageTable.index[first];
  if (!e) return nullptr;
  // The sort ignores case, so entries of the other case of this first
  // character stand among the candidates: walk past them, take only exact ones.
  for (; e->text && FoldAscii(e->id[0]) == FoldAscii(first); e++)
    if (e->id[0] == first && UTF_ICmp(e->id, id + 2) == 0) return e;
  return nullptr;
}

/*---- texts ------------------------------------------------------------------*/

const char16_t* TEXT_Lookup(const char16_t* text) {
  if (!text) return nullptr;
  const bool rawIds = LANG_Loose && (KeyState.modifiers & (KEYMOD_SHIFT | KEYMOD_CTRL)) == (KEYMOD_SHIFT | KEYMOD_CTRL);
  if (!rawIds)
    if (const LanguageEntry* e = LANG_FindEntry(text)) return TEXT_ExpandParams(e->text);
  return TEXT_ExpandParams(text);
}

const char16_t* TEXT_LookupA(const char* text) {
  if (!text) return nullptr;
  TEXT_ToWide(text, LookupABuffer, TEXT_LOOKUPA_SIZE);
  return TEXT_Lookup(LookupABuffer);
}

const char16_t* TEXT_ExpandParams(const char16_t* text) {
  // The result stays inside the buffer, however many parameters the text names.
  constexpr size_t kLast = TEXT_EXPAND_SIZE - 1;
  size_t n = 0;
  if (text == ExpandBuffer) {
    // Already expanded: expanding again would read what it writes.
    return ExpandBuffer;
  }
  for (const char16_t* p = text; *p && n < kLast; p++) {
    if (p[0] == u'~' && p[1] >= u'0' && p[1] <= u'9') {
      for (const char16_t* q = TextParams[p[1] - u'0']; *q && n < kLast; q++) ExpandBuffer[n++] = *q;
      p++;
    } else if (p[0] == u'~' && p[1] == u'~') {
      ExpandBuffer[n++] = *p++;
      if (n < kLast) ExpandBuffer[n++] = *p;
    } else {
      ExpandBuffer[n++] = *p;
    }
  }
  ExpandBuffer[n] = 0;
  return ExpandBuffer;
}

void TEXT_SetParamInt(int32_t n, int32_t value) {
  if (n < 0 || n >= TEXT_PARAM_COUNT) return;
  const std::string digits = std::to_string(value);
  TEXT_ToWide(digits.c_str(), TextParams[n], TEXT_PARAM_SIZE);
}

void TEXT_SetParamText(int32_t n, const char* text) {
  if (n < 0 || n >= TEXT_PARAM_COUNT) return;
  const char16_t* looked = TEXT_LookupA(text ? text : "");
  TEXT_CopyWide(looked, TextParams[n], TEXT_PARAM_SIZE);
}

void TEXT_SetParamWide(int32_t n, const char16_t* text) {
  if (n < 0 || n >= TEXT_PARAM_COUNT) return;
  TEXT_CopyWide(TEXT_Lookup(text ? text : u""), TextParams[n], TEXT_PARAM_SIZE);
}

void TEXT_ClearParams() { std::memset(TextParams, 0, sizeof TextParams); }

void TEXT_ChangeCase(char16_t* text, int32_t type) {
  if (!text || type < TEXT_CASE_UPPER || type > TEXT_CASE_LOWER) return;
  static bool built = false;
  if (!built) {
    BuildCaseTables();
    built = true;
  }
  bool wordStart = true;
  for (char16_t* p = text; *p; p++) {
    const bool upper = type == TEXT_CASE_UPPER || (type == TEXT_CASE_TITLE && wordStart);
    const char16_t* table = upper ? UpperTable : LowerTable;
    wordStart = *p == u' ';
    if (*p < TEXT_CASE_TABLE_SIZE && table[*p]) *p = table[*p];
  }
}

void TEXT_ChangeCaseA(char* text, int32_t type) {
  if (!text) return;
  static char16_t wide[TEXT_TEMP_SIZE];
  const size_t length = std::strlen(text);
  if (length >= TEXT_TEMP_SIZE) return;   // the buffer holds the whole text or nothing is changed
  TEXT_ToWide(text, wide, TEXT_TEMP_SIZE);
  TEXT_ChangeCase(wide, type);
  // Narrowed back in place: a character that left Latin-1 keeps its old byte.
  for (size_t i = 0; i < length; i++)
    if (wide[i] < 256) text[i] = (char)wide[i];
}

bool TEXT_IsNameChar(char16_t c, bool allowFileChars) { return KEY_IsNameChar(c, allowFileChars); }

void TEXT_ToWide(const char* text, char16_t* out, size_t cap) {
  if (!out || cap == 0) return;
  size_t n = 0;
  if (text)
    for (; text[n] && n + 1 < cap; n++) out[n] = (char16_t)(uint8_t)text[n];
  out[n] = 0;
}

void TEXT_CopyWide(const char16_t* text, char16_t* out, size_t cap) {
  if (!out || cap == 0) return;
  UTF_Copy(out, cap, text ? text : u"");
}

void TEXT_ToNarrow(const char16_t* text, char* out, size_t cap) {
  if (!out || cap == 0) return;
  size_t n = 0;
  if (text)
    for (; *text && n + 1 < cap; text++)
      if (*text < 256) out[n++] = (char)(uint8_t)*text;
  out[n] = 0;
}

const char16_t* TEXT_ToWideTemp(const char* text) {
  TEXT_ToWide(text, WideTemp, TEXT_TEMP_SIZE);
  return WideTemp;
}

const char* TEXT_ToNarrowTemp(const char16_t* text) {
  TEXT_ToNarrow(text, NarrowTemp, TEXT_TEMP_SIZE);
  return NarrowTemp;
}

int32_t TEXT_ReplaceAll(char* text, size_t cap, const char* word, const char* replacement, bool ignoreCase) {
  if (!text || !word || !word[0] || !replacement || cap == 0) return 0;
  static char work[TEXT_TEMP_SIZE];
  const size_t wordLength = std::strlen(word), replacementLength = std::strlen(replacement);
  const size_t limit = std::min(cap, (size_t)TEXT_TEMP_SIZE) - 1;
  auto same = [&](char a, char b) {
    if (ignoreCase) {
      if (a >= 'A' && a <= 'Z') a = (char)(a + 32);
      if (b >= 'A' && b <= 'Z') b = (char)(b + 32);
    }
    return a == b;
  };
  int32_t count = 0;
  size_t n = 0;
  for (const char* p = text; *p && n < limit;) {
    size_t k = 0;
    while (k < wordLength && p[k] && same(p[k], word[k])) k++;
    if (k == wordLength) {
      for (size_t i = 0; i < replacementLength && n < limit; i++) work[n++] = replacement[i];
      p += wordLength;
      count++;
    } else {
      work[n++] = *p++;
    }
  }
  work[n] = 0;
  std::memcpy(text, work, n + 1);
  return count;
}
