// Error reports: non-fatal reports with component codes, the once-per-run
// fatal path, the invalid-installation report and the support key.
#pragma once
#include <cstdint>

#include "platform/os.h"

bool ERR_Report(const char* code, const char* format, ...) __attribute__((format(printf, 2, 3)));  // gives false
bool ERR_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));                     // gives false
void ERR_InvalidInstall(const char* tag);
// Symbolic name of a result code from the one registry, in the terms of a
// platform part (OS_RESULTS_AUDIO for the sound's); "0x%08X" when unknown.
const char* ERR_DXText(int32_t result, int32_t part = OS_RESULTS_SYSTEM);
void ERR_CheckSupportKey();               // Shift+Ctrl+F5, every frame
// The support key's test on given modifier bits and key of the frame (ERR_CheckSupportKey reads KeyState).
void ERR_SupportKey(int32_t modifierBits, int32_t keyPressed);
const char* ERR_RememberedCode();         // first component code of the run, "" when none
void ERR_ResetState();                    // forgets the code and the fatal-shown flag (tests only)
// For runs nobody watches (scripted runs): every message box is logged and
// answered with its default at once instead of waiting. Off gives the real boxes back.
void ERR_SetUnattended(bool on);
// The fatal report and the browser call stop the modules above the shell
// through entries those modules register when they start: the sound falls
// silent at once (it reads the cleared active flags), the device leaves full
// screen and shows the cursor. None registered: that step is skipped.
void ERR_SetSoundEntry(void (*update)());
void ERR_SetWindowedEntry(void (*toWindowed)());

void SYS_LogSupportInfo();
int  SYS_OpenURL(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SYS_ByteToHex(uint8_t byte, char* out, bool terminate);

// Settings of the report path (values are ours).
extern const char* const SYS_SupportSite;
extern const char* const SYS_SupportEmail;
extern const char* const SYS_ReportPage;
extern const char* const SYS_Version;      // "1.21.4"
extern const char* const SYS_ProductName;  // "Zembrola"
extern const char* const SYS_MakerName;    // "Harrowfen Studio"
extern char SYS_CardName[256];             // adapter description, "No Card Found" until the device starts
