// High-score submission: up to ten score lines of the current player are
// written as a short text, scrambled, hex-encoded into one query value and
// handed to the user's browser with the score site's page. The game itself
// sends nothing. The scramble and check byte only obscure the lines.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t HISCORE_LINES = 10;
constexpr int32_t HISCORE_TEXT_SIZE = 64;     // 63 characters and a NUL
constexpr int32_t HISCORE_TABLE_SIZE = 100;
constexpr int32_t HISCORE_ADDRESS_MAX = 511;  // what the browser call passes on whole

struct HiscoreLine {
  char    name[HISCORE_TEXT_SIZE];
  char    level[HISCORE_TEXT_SIZE];
  int32_t score;
};

struct HiscoreStateRec {
  HiscoreLine lines[HISCORE_LINES];
  int32_t     count;
  uint8_t     confirmOpen;
  uint8_t     restoreOpen;
  uint8_t     keepLines;      // submit the lines; clear: only open the page
};
extern HiscoreStateRec HiscoreState;

// The score site setting (host and base path; the page is
// "<site>/Zembrola/Scores.htm"); none puts the game's own back.
void HISCORE_SetSite(const char* site);
const char* HISCORE_Site();
extern const uint8_t HISCORE_Table[HISCORE_TABLE_SIZE];
constexpr uint8_t HISCORE_CHECK_START = 0x5A;
constexpr uint8_t HISCORE_FORMAT_MARKER = 0x01;

void HISCORE_Clear();
// A new line (an eleventh is dropped): the name and the level text cut to 63
// characters, the level text "---" when none or empty, its blanks as '-';
// control codes in either as '-'.
void HISCORE_Add(const char* name, int32_t score, const char* level);
// The query value of a plain text: check byte, marker, the scrambled bytes,
// "00", all as upper-case hex digits.
std::string HISCORE_Encode(const std::string& plain);
// The text of URL-safe characters (RFC 3986 unreserved) with everything else percent-encoded.
std::string HISCORE_PercentEncode(const std::string& text);
// The address the lines give: the bare page without lines, else the page
// with the "submit" query. Lines that would make it longer than the browser
// call passes whole are left out (the first count is given).
std::string HISCORE_Address(int32_t* linesSent = nullptr);
// Opens the address through the platform (http and https only); the lines are cleared.
void HISCORE_Submit();
// One frame of the score pages: the options (submit, view, back) in page
// slot 0, the confirmation and the return to full screen in slot 1; true
// when the dialog closes. With shade, a grey shade lies under the dialogs.
bool HISCORE_Dialog(bool shade);
