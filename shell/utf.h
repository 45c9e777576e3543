// UTF-16 text helpers shared by every module: the program keeps its texts as
// char16_t, the operating system wants UTF-8. All functions are bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16. Invalid sequences become U+FFFD; never reads past the input.
std::string    UTF_ToUtf8(std::u16string_view text);
std::u16string UTF_FromUtf8(std::string_view text);

// Length of a NUL-terminated UTF-16 text, at most max (returns max when no NUL is found).
size_t UTF_Len(const char16_t* text, size_t max = (size_t)-1);

// Copies src into dst of capacity cap units (cap includes the NUL); always
// terminates when cap > 0. Returns false when src had to be cut.
bool UTF_Copy(char16_t* dst, size_t cap, const char16_t* src);
bool UTF_CopyNarrow(char16_t* dst, size_t cap, const char* src);   // Latin-1 widening
bool UTF_Append(char16_t* dst, size_t cap, const char16_t* src);

// Comparisons of NUL-terminated texts; the case-insensitive one folds ASCII only.
int UTF_Cmp(const char16_t* a, const char16_t* b);
int UTF_ICmp(const char16_t* a, const char16_t* b);

// One byte of a Windows-1252 text as UTF-16 (the narrow texts of our files).
char16_t UTF_FromCp1252(uint8_t c);

// A typed or listed name made safe as one file name: separators, ':',
// control characters and leading dots become '_'; at most max units (the
// rest is cut), NUL-terminated in out of capacity cap.
void UTF_SafeFileName(const char16_t* name, char16_t* out, size_t cap, size_t max);
