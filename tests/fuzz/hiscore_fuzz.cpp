// libFuzzer target for what the score pages send: any bytes as the score
// lines of a player (names and level titles come from the player's and the
// level files) and as the score site setting. The address stays within what
// the browser call passes whole and holds only URL-safe characters after the
// page; its value decodes to the lines as they were added, one text line each.
// fuzz-sources: game/hiscore.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/hiscore/*
// fuzz-cover: HISCORE_Add HISCORE_Encode HISCORE_PercentEncode HISCORE_Address HISCORE_PlainText HISCORE_CopyText HISCORE_Page HISCORE_SetSite
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/hiscore.h"
#include "game/title.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/log.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/widget.h"

// The few services the score pages call, without the rest of the game: the
// dialogs themselves are not fuzzed here.
ConfigRec Config;
KeyStateRec KeyState;
void LOG_Write(const char*, ...) {}
bool DEV_Reset(const char*) { return true; }
void DEV_SetBlend(int32_t) {}
void DEV_SetTexture(int32_t, uint32_t) {}
PageText* PAGE_FindText(const char*, int32_t) { return nullptr; }
bool PAGE_Load(const char*, int32_t, bool, bool, bool) { return false; }
int32_t PAGE_Run(int32_t) { return 0; }
void QUAD_Draw() {}
void QUAD_SetColour(float, float, float, float) {}
void QUAD_SetDepth(float) {}
void QUAD_SetRect(float, float, float, float) {}
void QUAD_SetUV(float, float, float, float) {}
void TEXT_SetParamText(int32_t, const char*) {}
void UI_Reset() {}
void UI_SetInputBlocked(bool) {}
void TITLE_DrawShade(float, float, float, float, float, float) {}
const char* const SYS_ProductName = "Zembrola";
int SYS_OpenURL(const char*, ...) { return 0; }
void SYS_ByteToHex(uint8_t byte, char* out, bool terminate) {
  out[0] = "0123456789ABCDEF"[byte >> 4], out[1] = "0123456789ABCDEF"[byte & 15];
  if (terminate) out[2] = 0;
}

static void Check(bool ok) {
  if (!ok) std::abort();
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The page's side: the percent-decoded value back to the plain text, or
// false when it is not what the game writes.
static bool Decode(const std::string& query, std::string* plain) {
  std::string value;
  for (size_t i = 0; i < query.size(); i++) {
    if (query[i] != '%') {
      value += query[i];
      continue;
    }
    if (i + 2 >= query.size() || HexValue(query[i + 1]) < 0 || HexValue(query[i + 2]) < 0) return false;
    value += (char)(HexValue(query[i + 1]) * 16 + HexValue(query[i + 2]));
    i += 2;
  }
  if (value.size() < 6 || value.size() % 2 || value.substr(value.size() - 2) != "00") return false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 2 < value.size(); i += 2) {
    const int h = HexValue(value[i]), l = HexValue(value[i + 1]);
    if (h < 0 || l < 0) return false;
    bytes.push_back((uint8_t)(h * 16 + l));
  }
  if (bytes[1] != HISCORE_FORMAT_MARKER) return false;
  uint8_t check = HISCORE_CHECK_START;
  plain->clear();
  for (size_t i = 2; i < bytes.size(); i++) {
    const uint8_t b = (uint8_t)(bytes[i] ^ (HISCORE_Table[(i - 2) % HISCORE_TABLE_SIZE] | 0x80));
    check = (uint8_t)(check + (int8_t)b);
    *plain += (char)b;
  }
  return check == bytes[0];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Fields split at NUL bytes: the site, then name, score, level for each line.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size && fields.size() <= 40; i++) {
    if (data[i] == 0) fields.emplace_back();
    else fields.back() += (char)data[i];
  }
  HISCORE_SetSite(fields[0].empty() ? nullptr : fields[0].c_str());
  const std::string page = std::string(HISCORE_Site()) + "/" + SYS_ProductName + "/Scores.htm";
  HISCORE_Clear();
  std::vector<std::string> expected;
  for (size_t f = 1; f + 2 < fields.size() + 2 && f < fields.size(); f += 3) {
    const std::string name = fields[f];
    const int32_t score = f + 1 < fields.size() ? (int32_t)std::strtol(fields[f + 1].c_str(), nullptr, 10) : 0;
    const char* level = f + 2 < fields.size() ? fields[f + 2].c_str() : nullptr;
    HISCORE_Add(name.c_str(), score, level);
    if (expected.size() >= (size_t)HISCORE_LINES) continue;
    // As the page shows them: cut to 63 characters, no control characters,
    // a level's blanks as '-'.
    std::string n = name.substr(0, HISCORE_TEXT_SIZE - 1);
    std::string l = level && level[0] ? std::string(level).substr(0, HISCORE_TEXT_SIZE - 1) : "---";
    for (char& c : n) c = (uint8_t)c < 0x20 ? '-' : c;
    for (char& c : l) c = (uint8_t)c <= 0x20 ? '-' : c;
    expected.push_back(n + " " + std::to_string(score) + " " + l);
  }
  Check(HiscoreState.count == (int32_t)expected.size());

  int32_t sent = -1;
  const std::string address = HISCORE_Address(&sent);
  Check(sent >= 0 && sent <= HiscoreState.count);
  if (sent == 0) {
    Check(address == page);
    return 0;
  }
  Check((int32_t)address.size() <= HISCORE_ADDRESS_MAX);
  const std::string head = page + "?submit=";
  Check(address.compare(0, head.size(), head) == 0);
  const std::string query = address.substr(head.size());
  for (char c : query) Check(std::isalnum((unsigned char)c) || std::strchr("-._~%", c));
  std::string plain;
  Check(Decode(query, &plain));
  std::string want = std::string(SYS_ProductName) + "\n";
  for (int32_t i = 0; i < sent; i++) want += expected[(size_t)i] + "\n";
  Check(plain == want);
  return 0;
}
