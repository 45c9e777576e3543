// UTF-16 <-> UTF-8 conversion at the operating system's edge: the program
// keeps its texts as char16_t, SDL and the file system want UTF-8. Invalid
// sequences become U+FFFD; nothing reads past its input.
#pragma once
#include <string>
#include <string_view>

std::string    TEXT_ToUtf8(std::u16string_view text);
std::u16string TEXT_FromUtf8(std::string_view text);
