// Log.txt: every module's time-stamped entries, fatal banners and sections.
// Entries are admitted up to the file limit and flushed as they are written.
#include "shell/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/mem.h"
#include "shell/paths.h"

static constexpr int32_t LOG_MAX_ENTRIES = 1000;   // the attempt that reaches it writes the notice
static constexpr int     LOG_ENTRY_MAX = 512;
static constexpr int     LOG_CUT_LENGTH = 32;
static const char16_t    LOG_FileName[] = u"Log.txt";

static FILE*   log_file;
static volatile int log_descriptor = -1;   // fileno(log_file), kept for signal handlers
static int32_t log_count;
static char    log_buffer[LOG_ENTRY_MAX];
static char    log_clock[32];

/*---- admission ----*/

// Counts one attempt; false when nothing may be written for it.
static bool LOG_Admit() {
  if (!log_file) return false;
  // The count stops just past the limit so it can never wrap.
  if (log_count <= LOG_MAX_ENTRIES) log_count++;
  if (log_count == LOG_MAX_ENTRIES) {
    fputs("\n*** Log file limit reached ***\n", log_file);
    fflush(log_file);
    return false;
  }
  return log_count < LOG_MAX_ENTRIES;
}

// Formats into the shared buffer; a text too long is replaced by the notice.
static bool LOG_Format(const char* format, va_list args) {
  int length = vsnprintf(log_buffer, sizeof log_buffer, format, args);
  if (length < 0) log_buffer[0] = 0;
  if (length >= LOG_ENTRY_MAX) {
    log_buffer[LOG_CUT_LENGTH] = 0;
    fprintf(log_file, "\n*** Log file entry exceeded limit (%s) ***\n", log_buffer);
    fflush(log_file);
    return false;
  }
  return true;
}

/*---- entries ----*/

// One admitted entry: head, the clock when asked, the text, tail.
static void LOG_Entry(const char* head, bool clock, const char* tail, const char* format, va_list args) {
  if (!LOG_Admit() || !LOG_Format(format, args)) return;
  fputs(head, log_file);
  if (clock) fprintf(log_file, "%s : ", LOG_ClockText(true));
  fputs(log_buffer, log_file);
  fputs(tail, log_file);
  fflush(log_file);
}

void LOG_Write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LOG_Entry("", true, "\n", format, args);
  va_end(args);
}

void LOG_Fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LOG_Entry("\n*************************** \\/ FATAL \\/ ***************************\n", true,
            "\n*************************** /\\ FATAL /\\ ***************************\n", format, args);
  va_end(args);
}

void LOG_Section(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LOG_Entry("\n//---------------------------------------------\n// ", false,
            "\n//---------------------------------------------\n\n", format, args);
  va_end(args);
}

void LOG_NewLine() {
  if (!LOG_Admit()) return;
  fputs("\n", log_file);
  fflush(log_file);
}

const char* LOG_ClockText(bool longForm) {
  float real = FrameTimer.realClock;
  int minutes = (int)(real / 60.0f);
  float seconds = real - (float)minutes * 60.0f;
  if (longForm) snprintf(log_clock, sizeof log_clock, "%02d:%05.2f", minutes, (double)seconds);
  else snprintf(log_clock, sizeof log_clock, "%d:%02d", minutes, (int)seconds);
  return log_clock;
}

/*---- open and close ----*/

void LOG_Open() {
  if (!log_file) {
    log_file = FILE_Open("w", SYS_DataPath, LOG_FileName);
    if (!log_file) {
      ERR_Fatal("Can't open the log file : LG0");
      return;
    }
    log_descriptor = fileno(log_file);
  }
  LOG_Section("%s Log Created", SYS_ProductName);
  LOG_Write("%s v%s (%s)", SYS_ProductName, SYS_Version, SYS_MakerName);
  OsVersion version;
  if (OS_GetVersion(&version)) {
    LOG_Write("Operating System : %d, Version %d.%d, %s", version.platformId, version.major,
              version.minor, version.text.c_str());
  }
}

void LOG_Close(bool withSection) {
  if (!log_file) return;
  if (withSection) LOG_Section("Closing Log");
  log_descriptor = -1;
  fclose(log_file);
  log_file = nullptr;
}

void LOG_Reopen() {
  if (log_file) return;
  log_file = FILE_Open("a", SYS_DataPath, LOG_FileName);
  if (!log_file) {
    // Inside a fatal report this returns at once, so a lost log cannot recurse.
    ERR_Fatal("Can't open the log file : LG0");
    return;
  }
  log_descriptor = fileno(log_file);
  LOG_Section("Log Continued");
}

bool LOG_IsOpen() { return log_file != nullptr; }

int LOG_Descriptor() { return log_descriptor; }

void LOG_ResetState() {
  log_descriptor = -1;
  if (log_file) fclose(log_file);
  log_file = nullptr;
  log_count = 0;
}

/*---- clipboard ----*/

bool LOG_CopyToClipboard() {
  LOG_Close(false);
  int32_t size = 0;
  uint8_t* text = FILE_Load(SYS_DataPath, LOG_FileName, &size);
  if (!text) {
    LOG_Reopen();
    LOG_Write("Couldn't open log file");
    return false;
  }
  int result = OS_SetClipboardText((const char*)text);
  MEM_Free(text, nullptr);
  if (result == OS_CLIP_CANT_OPEN) {
    LOG_Reopen();
    LOG_Write("Couldn't open clipboard");
    return false;
  }
  if (result != OS_CLIP_OK) {
    LOG_Reopen();
    LOG_Write("Couldn't copy log to clipboard");
    return false;
  }
  return true;
}
