// Language files from their sources: the source holds one entry a line,
// T_ID, a blank or tab, then the text in double quotes; lines starting with
// "//" and blank lines are free. The game's file is the same text in UTF-8
// behind a byte-order mark.
#pragma once
#include <string>
#include <string_view>

// False with a message naming the line: an id over 15 characters or used
// twice, a line that is neither an entry nor a comment, a text without its
// quotes, a byte sequence that is not UTF-8.
bool LANGW_Build(std::string_view source, std::string* out, std::string* error);
