// UTF-16 <-> UTF-8 conversion; bounded by the input's length.
#include "platform/text.h"

#include <cstdint>

// Converts text between UTF-16 and UTF-8 one code point at a time. Neither direction reports
// failure: what cannot be decoded becomes the replacement character and decoding goes on behind
// it. Both check the remaining length before looking ahead, so a text cut inside a character is
// handled.
static constexpr char32_t TEXT_REPLACEMENT = 0xFFFD;

static void TEXT_PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back((char)c);
  } else if (c < 0x800) {
    out.push_back((char)(0xC0 | (c >> 6)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back((char)(0xE0 | (c >> 12)));
    out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out.push_back((char)(0xF0 | (c >> 18)));
    out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
    out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  }
}

std::string TEXT_ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(text[i + 1] - 0xDC00);
        i++;
      } else {
        c = TEXT_REPLACEMENT;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = TEXT_REPLACEMENT;
    }
    TEXT_PutUtf8(out, c);
  }
  return out;
}

std::u16string TEXT_FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = (uint8_t)text[i];
    char32_t c;
    size_t need;
    char32_t min;
    if (b < 0x80) { out.push_back(b); i++; continue; }
    // C0 and C1 could only start overlong forms, and F5 upward only values above 0x10FFFF, so none
    // of them counts as a lead byte. min is the smallest value that needs this length.
    if (b >= 0xC2 && b <= 0xDF)      { c = b & 0x1F; need = 1; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { c = b & 0x0F; need = 2; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07; need = 3; min = 0x10000; }
    else { out.push_back((char16_t)TEXT_REPLACEMENT); i++; continue; }
    size_t j = 1;
    for (; j <= need; j++) {
      if (i + j >= text.size()) break;
      uint8_t cb = (uint8_t)text[i + j];
      if ((cb & 0xC0) != 0x80) break;
      c = (c << 6) | (cb & 0x3F);
    }
    if (j <= need) {
      // Cut sequence: the lead and the continuation bytes seen become one replacement.
      out.push_back((char16_t)TEXT_REPLACEMENT);
      // The byte that broke the sequence is not skipped: in E2 82 41, j is 2 and 41 is then read
      // as a character of its own.
      i += j;
      continue;
    }
    // Complete but invalid: E0 80 80 decodes to 0, below its min of 0x800, and all three bytes
    // become one replacement.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back((char16_t)TEXT_REPLACEMENT);
      i += need + 1;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back((char16_t)(0xD800 + (c >> 10)));
      out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back((char16_t)c);
    }
    i += need + 1;
  }
  return out;
}
