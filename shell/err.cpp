// Error reports: component-coded reports, the once-per-run fatal path with
// its boxes, clipboard copy and report page, the invalid-installation report,
// the support key and the browser call.
#include "shell/err.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/log.h"

const char* const SYS_SupportSite = "https://www.harrowfen.example/support";
const char* const SYS_SupportEmail = "support@harrowfen.example";
const char* const SYS_ReportPage = "https://www.harrowfen.example";
const char* const SYS_Version = "1.21.4";
const char* const SYS_ProductName = "Zembrola";
const char* const SYS_MakerName = "Harrowfen Studio";
char SYS_CardName[256] = "No Card Found";

static constexpr int ERR_CODE_MAX = 192;     // remembered component code, NUL included
static constexpr int ERR_TEXT_MAX = 1024;    // formatted report text
static constexpr int ERR_URL_MAX = 512;      // address given to the browser, NUL included

static char    err_code[ERR_CODE_MAX];
static uint8_t err_fatalShown;
static uint8_t err_fatalRunning;   // set while the fatal path runs: a report from inside it is dropped
static char    err_dxText[32];
static void  (*err_soundEntry)();
static void  (*err_windowedEntry)();

static void ERR_UpdateSound() {
  if (err_soundEntry) err_soundEntry();
}

static void ERR_ToWindowed() {
  if (err_windowedEntry) err_windowedEntry();
}

void ERR_SetSoundEntry(void (*update)()) { err_soundEntry = update; }
void ERR_SetWindowedEntry(void (*toWindowed)()) { err_windowedEntry = toWindowed; }

/*---- bounded text building ----*/

// Appends src to dst of capacity cap (NUL included); cuts when full.
static void ERR_Append(char* dst, size_t cap, const char* src) {
  size_t length = strnlen(dst, cap);
  if (length + 1 >= cap) return;
  size_t room = cap - 1 - length;
  size_t add = strnlen(src, room);
  memcpy(dst + length, src, add);
  dst[length + add] = 0;
}

static bool ERR_Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Appends value to a query: blanks and '#' become '-' (as the browser call
// would make them), everything else outside the unreserved set becomes %XX.
// An escape is never cut in half when the address is full.
static void ERR_AppendQueryValue(char* dst, size_t cap, const char* value) {
  size_t length = strnlen(dst, cap);
  for (const char* p = value; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (c == ' ' || c == '#') c = '-';
    if (ERR_Unreserved(c)) {
      if (length + 2 > cap) break;
      dst[length++] = (char)c;
    } else {
      if (length + 4 > cap) break;
      dst[length++] = '%';
      SYS_ByteToHex(c, dst + length, false);
      length += 2;
    }
  }
  if (length < cap) dst[length] = 0;
}

/*---- reports ----*/

bool ERR_Report(const char* code, const char* format, ...) {
  if (!err_code[0] && code) {
    strncpy(err_code, code, ERR_CODE_MAX - 1);
    err_code[ERR_CODE_MAX - 1] = 0;
  }
  char text[ERR_TEXT_MAX + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char caption[64];
  snprintf(caption, sizeof caption, "%s Report", SYS_ProductName);
  LOG_Write("%s : %s", caption, text);
  return false;
}

bool ERR_Fatal(const char* format, ...) {
  if (err_fatalShown || err_fatalRunning) return false;
  err_fatalRunning = 1;
  AppState.active = 0;
  AppState.renderEnabled = 0;
  ERR_UpdateSound();

  char text[ERR_TEXT_MAX + 1 + ERR_CODE_MAX + 8];
  va_list args;
  va_start(args, format);
  vsnprintf(text, ERR_TEXT_MAX + 1, format, args);
  va_end(args);
  if (err_code[0]) {
    ERR_Append(text, sizeof text, " (C:");
    ERR_Append(text, sizeof text, err_code);
    ERR_Append(text, sizeof text, ")");
  }

  char caption[64];
  snprintf(caption, sizeof caption, "%s Report", SYS_ProductName);
  LOG_Write("%s : %s", caption, text);
  // Also where the game was started from: the boxes may not be seen.
  fprintf(stderr, "%s : %s\n", caption, text);
  ERR_ToWindowed();

  static char box[sizeof text + 512];
  snprintf(box, sizeof box, "%s has encountered the following problem :    \n\"%s\"    ",
           SYS_ProductName, text);
  OS_MessageBox(caption, box, OS_BOX_OK | OS_BOX_WARNING);

  LOG_CopyToClipboard();

  snprintf(box, sizeof box,
           "We are sorry that %s was unable to run correctly.\n\nPlease help us to resolve this problem "
           "via our online report page.   \nClick 'OK' to continue to our support page or 'Cancel' to "
           "close the game.    \n\nThank you,\n%s",
           SYS_ProductName, SYS_SupportEmail);
  if (OS_MessageBox(caption, box, OS_BOX_OKCANCEL | OS_BOX_INFO) == OS_ID_OK) {
    // Every value is percent-encoded so the error text cannot break the
    // query; the error text gives way first when the address is full.
    char tail[128];
    snprintf(tail, sizeof tail, " (%s)", LOG_ClockText(false));
    char card[200];   // short enough that the whole tail always fits
    card[0] = 0;
    ERR_Append(card, sizeof card, "&Card=");
    ERR_AppendQueryValue(card, sizeof card, SYS_CardName);
    char url[ERR_URL_MAX];
    url[0] = 0;
    ERR_Append(url, sizeof url, SYS_ReportPage);
    ERR_Append(url, sizeof url, "/Support/Report.htm?Game=");
    ERR_AppendQueryValue(url, sizeof url, SYS_ProductName);
    ERR_Append(url, sizeof url, "&Version=");
    ERR_AppendQueryValue(url, sizeof url, SYS_Version);
    ERR_Append(url, sizeof url, "&Error=");
    char encodedTail[sizeof tail * 3];
    encodedTail[0] = 0;
    ERR_AppendQueryValue(encodedTail, sizeof encodedTail, tail);
    size_t reserve = strlen(encodedTail) + strlen(card);
    size_t used = strlen(url);
    if (used + reserve + 1 < sizeof url) ERR_AppendQueryValue(url, sizeof url - reserve, text);
    ERR_Append(url, sizeof url, encodedTail);
    ERR_Append(url, sizeof url, card);
    SYS_OpenURL("%s", url);
  }

  AppState.quit = 1;
  err_fatalShown = 1;
  err_fatalRunning = 0;
  return false;
}

// A box nobody will answer: it is logged (the log reopened for it when a
// report has closed it) and on stderr, and it gets its default answer.
static int ERR_UnattendedBox(const char* caption, const char* text, uint32_t flags) {
  const int answer = OS_UnattendedAnswer(flags);
  fprintf(stderr, "[%s]\n%s\n", caption, text);
  const bool closed = !LOG_IsOpen();
  if (closed) LOG_Reopen();
  LOG_Write("Message box \"%s\" answered %s (unattended) : %s", caption, answer == OS_ID_OK ? "OK" : "Cancel", text);
  if (closed) LOG_Close(false);
  return answer;
}

void ERR_SetUnattended(bool on) { OS_SetBoxHook(on ? ERR_UnattendedBox : nullptr); }

void ERR_InvalidInstall(const char* tag) {
  if (AppState.quit) return;
  if (!tag) tag = "";
  LOG_Fatal("Get Latest Version : %s", tag);
  char box[512];
  snprintf(box, sizeof box,
           "%s has detected invalid resources in the installation path.\nPlease download the lastest "
           "version from %s and reinstall.",
           SYS_ProductName, SYS_SupportSite);
  OS_MessageBox(tag, box, OS_BOX_OK | OS_BOX_ERROR);
  AppState.quit = 1;
}

const char* ERR_DXText(int32_t result, int32_t part) {
  const char* name = OS_ResultName(result, part);
  if (name) return name;
  snprintf(err_dxText, sizeof err_dxText, "0x%08X", (unsigned)result);
  return err_dxText;
}

void ERR_SupportKey(int32_t modifierBits, int32_t keyPressed) {
  if (modifierBits != (KEYMOD_SHIFT | KEYMOD_CTRL) || keyPressed != (int32_t)VK_F5) return;
  AppState.quit = 1;
  LOG_Close(true);
  LOG_CopyToClipboard();
}

void ERR_CheckSupportKey() { ERR_SupportKey(KeyState.modifiers, KeyState.keyPressedThisFrame); }

const char* ERR_RememberedCode() { return err_code; }

void ERR_ResetState() {
  err_code[0] = 0;
  err_fatalShown = 0;
  err_fatalRunning = 0;
}

/*---- support ----*/

void SYS_LogSupportInfo() {
  LOG_Write("Support Site : %s", SYS_SupportSite);
  LOG_Write("Support Email : %s", SYS_SupportEmail);
}

int SYS_OpenURL(const char* format, ...) {
  AppState.active = 0;
  AppState.renderEnabled = 0;
  ERR_UpdateSound();
  char url[ERR_URL_MAX];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(url, sizeof url, format, args);
  va_end(args);
  if (length < 0) url[0] = 0;
  if (length >= (int)sizeof url) {
    // A cut address must not end inside a percent escape.
    size_t end = strlen(url);
    if (end >= 1 && url[end - 1] == '%') url[end - 1] = 0;
    else if (end >= 2 && url[end - 2] == '%') url[end - 2] = 0;
  }
  for (char* p = url; *p; p++) {
    if (*p == ' ' || *p == '#') *p = '-';
  }
  LOG_Write("Opening URL = \"%s\"", url);
  ERR_ToWindowed();
  int result = 0;
  if (OS_IsWebAddress(url)) result = OS_OpenURL(url);
  else LOG_Write("Only http and https addresses are opened");
  AppState.active = 1;
  AppState.renderEnabled = 1;
  return result;
}

void SYS_ByteToHex(uint8_t byte, char* out, bool terminate) {
  static const char digits[] = "0123456789ABCDEF";
  out[0] = digits[byte >> 4];
  out[1] = digits[byte & 15];
  if (terminate) out[2] = 0;
}
