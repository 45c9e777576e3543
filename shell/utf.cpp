// UTF-16 <-> UTF-8 conversion and bounded helpers over NUL-terminated
// UTF-16 texts; nothing here reads past its input or writes past its buffer.
#include "shell/utf.h"

#include "platform/text.h"

std::string UTF_ToUtf8(std::u16string_view text) { return TEXT_ToUtf8(text); }

std::u16string UTF_FromUtf8(std::string_view text) { return TEXT_FromUtf8(text); }

size_t UTF_Len(const char16_t* text, size_t max) {
  if (!text) return 0;
  size_t n = 0;
  while (n < max && text[n]) n++;
  return n;
}

bool UTF_Copy(char16_t* dst, size_t cap, const char16_t* src) {
  if (!dst || cap == 0) return false;
  size_t n = 0;
  if (src) {
    while (src[n] && n + 1 < cap) { dst[n] = src[n]; n++; }
  }
  dst[n] = 0;
  return !src || src[n] == 0;
}

bool UTF_CopyNarrow(char16_t* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return false;
  size_t n = 0;
  if (src) {
    while (src[n] && n + 1 < cap) { dst[n] = (char16_t)(uint8_t)src[n]; n++; }
  }
  dst[n] = 0;
  return !src || src[n] == 0;
}

bool UTF_Append(char16_t* dst, size_t cap, const char16_t* src) {
  if (!dst || cap == 0) return false;
  size_t len = UTF_Len(dst, cap);
  if (len >= cap) { dst[cap - 1] = 0; return false; }
  return UTF_Copy(dst + len, cap - len, src);
}

int UTF_Cmp(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) { a++; b++; }
  return (int)*a - (int)*b;
}

static char16_t UTF_FoldAscii(char16_t c) { return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c; }

int UTF_ICmp(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && UTF_FoldAscii(*a) == UTF_FoldAscii(*b)) { a++; b++; }
  return (int)UTF_FoldAscii(*a) - (int)UTF_FoldAscii(*b);
}

// Windows-1252 is what the narrow texts of the original platform meant; the
// 0x80-0x9F row differs from Latin-1, undefined cells keep their value.
static const char16_t UTF_Cp1252High[32] = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t UTF_FromCp1252(uint8_t c) {
  if (c >= 0x80 && c < 0xA0) return UTF_Cp1252High[c - 0x80];
  return (char16_t)c;
}

void UTF_SafeFileName(const char16_t* name, char16_t* out, size_t cap, size_t max) {
  if (!out || cap == 0) return;
  const size_t limit = cap - 1 < max ? cap - 1 : max;
  size_t n = 0;
  bool leading = true;
  for (; name && name[n] && n < limit; n++) {
    const char16_t c = name[n];
    // One file name in its folder, never a path.
    const bool bad = c == u'/' || c == u'\\' || c == u':' || c < 0x20 || c == 0x7F || (leading && c == u'.');
    if (c != u'.') leading = false;
    out[n] = bad ? u'_' : c;
  }
  out[n] = 0;
}
