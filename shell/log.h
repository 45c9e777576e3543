// Log.txt in the data folder: time-stamped entries, fatal banners, sections.
// At most 999 entries reach the file; nothing is written while the log is closed.
#pragma once
#include <cstdint>

void LOG_Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_Section(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_NewLine();
void LOG_Open();                       // creates Log.txt and writes its header
void LOG_Close(bool withSection);      // "Closing Log" section first when asked
void LOG_Reopen();                     // append, with the section "Log Continued"
bool LOG_CopyToClipboard();            // the whole log as plain text; log stays closed on success
const char* LOG_ClockText(bool longForm);  // real clock, "%02d:%05.2f" or "%d:%02d"
bool LOG_IsOpen();
// The open log's file descriptor, -1 while it is closed. It only reads a
// variable, so a signal handler may call it (entries are flushed as written).
int  LOG_Descriptor();

// Closes the log and forgets the entry count, as at the start of a run (tests only).
void LOG_ResetState();
