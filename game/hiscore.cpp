// High-score submission: the score lines, their encoded query and the
// browser call. The high-score screen of the front end drives it.
#include "game/hiscore.h"

#include <cstdio>
#include <cstring>

#include "game/title.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/utf.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/widget.h"

// Turns the stored score lines into one query value and steps the player through the pages that
// send it. HISCORE_Add fills HiscoreState. HISCORE_Dialog, called once a frame, runs the options
// page and records a choice in confirmOpen and keepLines, and a yes in the confirmation leads to
// HISCORE_Submit. There HISCORE_Address builds the address from plain text, scramble and
// percent-encoding, and the lines are cleared. The open flags carry the dialogs from frame to
// frame, so the caller keeps calling until it gets true.
HiscoreStateRec HiscoreState;

static const char* const HISCORE_DEFAULT_SITE = "https://www.harrowfen.example/scores";
static std::string HiscoreSite = HISCORE_DEFAULT_SITE;

// Our own bytes; the score site's page holds the same table.
const uint8_t HISCORE_Table[HISCORE_TABLE_SIZE] = {
  0x3C, 0x91, 0x5E, 0x07, 0xA2, 0x6B, 0x14, 0xD9, 0x48, 0x2F, 0x73, 0xBE, 0x05, 0x9A, 0x61, 0x1D,
  0xC4, 0x38, 0x8F, 0x52, 0x26, 0xE7, 0x0B, 0x7C, 0x95, 0x43, 0xDA, 0x19, 0x6E, 0xB0, 0x2A, 0x87,
  0x54, 0xF1, 0x0E, 0x63, 0xA9, 0x3D, 0x72, 0x18, 0xCB, 0x46, 0x9F, 0x21, 0x5C, 0xE2, 0x0D, 0x7A,
  0xB5, 0x34, 0x88, 0x1F, 0x67, 0xD3, 0x29, 0x9C, 0x40, 0x76, 0x0A, 0xE9, 0x53, 0x1B, 0xAE, 0x65,
  0x31, 0xC8, 0x07, 0x5F, 0x94, 0x2C, 0x7E, 0xD1, 0x48, 0x13, 0xBA, 0x6D, 0x22, 0x99, 0x04, 0x57,
  0xE5, 0x3A, 0x81, 0x6C, 0x1E, 0xA4, 0x50, 0xC7, 0x0F, 0x78, 0x2D, 0xB3, 0x66, 0x9E, 0x11, 0x4B,
  0xD6, 0x35, 0x8A, 0x60,
};

namespace {

// At most 63 characters and its NUL.
void HISCORE_CopyText(char* out, const char* text) { snprintf(out, HISCORE_TEXT_SIZE, "%s", text ? text : ""); }

std::string HISCORE_Page() { return HiscoreSite + "/" + SYS_ProductName + "/Scores.htm"; }

// Gives the product name on a line of its own, then the first lines as "name score level", so a
// smaller count drops the newest scores. The buffer holds the longest line: 63 + 1 + 11 + 1 + 63 +
// 1 characters and the NUL make 141 of its 160 bytes.
std::string HISCORE_PlainText(int32_t lines) {
  std::string plain = std::string(SYS_ProductName) + "\n";
  char line[HISCORE_TEXT_SIZE * 2 + 32];
  for (int32_t i = 0; i < lines; i++) {
    const HiscoreLine& l = HiscoreState.lines[i];
    snprintf(line, sizeof line, "%s %d %s\n", l.name, (int)l.score, l.level);
    plain += line;
  }
  return plain;
}

void HISCORE_PutHex(std::string& out, uint8_t byte) {
  char hex[3];
  SYS_ByteToHex(byte, hex, true);
  out += hex;
}

}  // namespace

void HISCORE_SetSite(const char* site) { HiscoreSite = site ? site : HISCORE_DEFAULT_SITE; }

// The pointer goes into HiscoreSite and holds only until the next HISCORE_SetSite.
const char* HISCORE_Site() { return HiscoreSite.c_str(); }

void HISCORE_Clear() { HiscoreState.count = 0; }

void HISCORE_Add(const char* name, int32_t score, const char* level) {
  if (HiscoreState.count < 0) HiscoreState.count = 0;
  if (HiscoreState.count >= HISCORE_LINES) return;
  HiscoreLine& line = HiscoreState.lines[HiscoreState.count++];
  HISCORE_CopyText(line.name, name);
  // A null or empty level still gets a word, so the line keeps its last field.
  HISCORE_CopyText(line.level, level && level[0] ? level : "---");
  // One text line a score: a line end or other control code inside a name
  // or level (both come from files) would start a line of its own.
  for (char* c = line.name; *c; c++)
    if ((uint8_t)*c < 0x20) *c = '-';
  // Unlike the name, the level loses its blanks too. The last two words of a line are then the
  // level and the score, even after a name of several words. The unsigned cast keeps bytes from
  // 0x80 up from comparing as negative and turning into '-'.
  for (char* c = line.level; *c; c++)
    if ((uint8_t)*c <= 0x20) *c = '-';
  line.score = score;
}

// The check byte sums the plain bytes modulo 256, and each byte is XORed with its table entry,
// whose top bit is forced on. "A" (0x41) gives the check 0x5A + 0x41 = 0x9B and the byte 0x41 ^
// 0xBC = 0xFD, so the value is "9B01FD00". An ASCII byte never scrambles to 00, which keeps the
// closing "00" distinct from it. The table repeats after 100 bytes.
std::string HISCORE_Encode(const std::string& plain) {
  uint8_t check = HISCORE_CHECK_START;
  std::string scrambled;
  for (size_t i = 0; i < plain.size(); i++) {
    const uint8_t b = (uint8_t)plain[i];
    check = (uint8_t)(check + (int8_t)b);
    HISCORE_PutHex(scrambled, (uint8_t)(b ^ (HISCORE_Table[i % HISCORE_TABLE_SIZE] | 0x80)));
  }
  std::string value;
  HISCORE_PutHex(value, check);
  HISCORE_PutHex(value, HISCORE_FORMAT_MARKER);
  return value + scrambled + "00";
}

std::string HISCORE_PercentEncode(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned so that c >> 4 stays within 0 to 15 for bytes from 0x80 up. A blank (0x20)
  // becomes "%20".
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += (char)c;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string HISCORE_Address(int32_t* linesSent) {
  int32_t lines = HiscoreState.count < 0 ? 0 : (HiscoreState.count > HISCORE_LINES ? HISCORE_LINES : HiscoreState.count);
  std::string address;
  // A cut address would carry a broken submission: whole lines are left out instead.
  for (; lines > 0; lines--) {
    // Each plain byte costs two characters here, so a line "Ann 1200 Symmetry" with its line end
    // adds 36. The whole value is encoded anew for each try because the check byte covers all of
    // the text.
    address = HISCORE_Page() + "?submit=" + HISCORE_PercentEncode(HISCORE_Encode(HISCORE_PlainText(lines)));
    if ((int32_t)address.size() <= HISCORE_ADDRESS_MAX) break;
  }
  // Also reached when not even one line fits; it replaces the overlong address of the last try.
  if (lines == 0) address = HISCORE_Page();
  if (linesSent) *linesSent = lines;
  return address;
}

void HISCORE_Submit() {
  int32_t sent = 0;
  const std::string address = HISCORE_Address(&sent);
  if (sent < HiscoreState.count)
    LOG_Write("High scores : %d of %d lines sent, the rest would not fit the address", (int)sent,
              (int)HiscoreState.count);
  // Cleared only after the address and the log line have used the count; lines that did not fit
  // are dropped as well.
  HiscoreState.count = 0;
  // Passed as an argument, not as the format, so a '%' in the address is not read as a conversion.
  SYS_OpenURL("%s", address.c_str());
}

/*---- the score pages ----*/

namespace {

constexpr int32_t HISCORE_OPTIONS_SLOT = 0;
constexpr int32_t HISCORE_DIALOG_SLOT = 1;
constexpr float HISCORE_SHADE = 0.2f;
constexpr float HISCORE_SHADE_DEPTH = 0.0003f;

void HISCORE_SetInfo(int32_t slot, const char* element, const char* text) {
  if (PageText* t = PAGE_FindText(element, slot)) UTF_CopyNarrow(t->text, PAGE_TEXT_SIZE, text);
}

// One frame of a dialog page over the options: its "info1" shows the text
// (with the product name as ~1); gives 1 yes or 2 no, after which the page
// is closed and the widgets reset, else 0.
int32_t HISCORE_RunDialog(const char* page, const char* info, uint8_t* open) {
  // HISCORE_Dialog blocked input for the options page underneath; this dialog needs it back.
  UI_SetInputBlocked(false);
  if (PAGE_Load(page, HISCORE_DIALOG_SLOT, true, false, false)) HISCORE_SetInfo(HISCORE_DIALOG_SLOT, "info1", info);
  TEXT_SetParamText(1, SYS_ProductName);
  const int32_t result = PAGE_Run(HISCORE_DIALOG_SLOT);
  if (result != 1 && result != 2) return 0;
  UI_Reset();
  *open = 0;
  return result;
}

void HISCORE_Confirm() {
  if (HISCORE_RunDialog("PAG_HSCONFIRM", "T_HS_07", &HiscoreState.confirmOpen) != 1) return;
  // Opening the browser leaves full screen; the player is asked back afterwards.
  HiscoreState.restoreOpen = Config.windowed ? 0 : 1;
  // For a plain visit the lines go first, so that HISCORE_Submit finds none and opens the bare
  // page.
  if (!HiscoreState.keepLines) HISCORE_Clear();
  HISCORE_Submit();
}

void HISCORE_Restore() {
  if (HISCORE_RunDialog("PAG_HSRESTORE", "T_HS_08", &HiscoreState.restoreOpen) != 1) return;
  Config.windowed = 0;
  DEV_Reset("HighScores");
}

}  // namespace

bool HISCORE_Dialog(bool shade) {
  HiscoreStateRec& h = HiscoreState;
  // With a dialog open, the options page may still be run below as a backdrop, but must not take
  // its clicks.
  if (h.confirmOpen || h.restoreOpen) UI_SetInputBlocked(true);
  if (PAGE_Load("PAG_HSOPTIONS", HISCORE_OPTIONS_SLOT, true, false, false)) {
    HISCORE_SetInfo(HISCORE_OPTIONS_SLOT, "info1", "T_HS_03");
    HISCORE_SetInfo(HISCORE_OPTIONS_SLOT, "info2", "T_HS_04");
  }
  if (PageText* submit = PAGE_FindText("submit", HISCORE_OPTIONS_SLOT)) submit->disabled = h.count <= 0;
  // Without the shade the options page disappears while a dialog is open; with it the page stays
  // underneath.
  if (shade || (!h.confirmOpen && !h.restoreOpen)) {
    TEXT_SetParamText(1, SYS_ProductName);
    switch (PAGE_Run(HISCORE_OPTIONS_SLOT)) {
      case 1:
        h.confirmOpen = 1;
        h.keepLines = 1;
        break;
      case 2:
        h.confirmOpen = 1;
        h.keepLines = 0;
        break;
      case 3:
        UI_Reset();
        return true;
      default:
        break;
    }
  }
  if (shade && (h.confirmOpen || h.restoreOpen)) TITLE_DrawShade(HISCORE_SHADE, HISCORE_SHADE_DEPTH, 0.0f, 0.0f, 1.0f, 1.0f);
  // Only one dialog runs in a frame: a yes in the confirmation may set restoreOpen, and that page
  // then starts in the next frame.
  if (h.confirmOpen) HISCORE_Confirm();
  else if (h.restoreOpen) HISCORE_Restore();
  // Escape goes back one step: it closes an open dialog, or the whole page when there is none. The
  // key is cleared so that nothing later in the frame acts on it again.
  if (KeyState.pressed[VK_ESCAPE]) {
    KeyState.pressed[VK_ESCAPE] = 0;
    if (h.restoreOpen) h.restoreOpen = 0;
    else if (h.confirmOpen) h.confirmOpen = 0;
    else return true;
  }
  return false;
}
