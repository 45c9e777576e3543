// Shared pieces of the shell suites: a fresh data folder per test, the log
// opened in it, and recorders for boxes, clipboard and opened pages.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/log.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "support/files.h"

namespace fixture {

struct Box {
  std::string caption, text;
  uint32_t flags;
};

inline std::vector<Box> boxes;
inline std::deque<int> answers;        // answers for the next boxes; Cancel when empty
inline std::vector<std::string> clipboard;
inline int clipboardResult = OS_CLIP_OK;
inline std::vector<std::string> opened;

inline int RecordBox(const char* caption, const char* text, uint32_t flags) {
  boxes.push_back({caption, text, flags});
  if (answers.empty()) return OS_ID_CANCEL;
  int answer = answers.front();
  answers.pop_front();
  return answer;
}
inline int RecordClipboard(const char* text) {
  if (clipboardResult == OS_CLIP_OK) clipboard.push_back(text);
  return clipboardResult;
}
inline bool RecordOpen(const char* url) {
  opened.push_back(url);
  return true;
}

using testfiles::ReadFile;
using testfiles::WriteFile;

inline size_t Count(const std::string& haystack, const std::string& needle) {
  return testfiles::CountOf(haystack, needle);
}

// A fresh temporary folder used as the data folder; the log state, report
// state and recorders start clean and are restored afterwards.
class ShellTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    setenv("ZEMBROLA_TEST", "1", 1);
    dir = testfiles::MakeTempDir("shell");
    ASSERT_FALSE(dir.empty());
    SetDataPath(dir.string());
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    LOG_ResetState();
    ERR_ResetState();
    boxes.clear();
    answers.clear();
    clipboard.clear();
    clipboardResult = OS_CLIP_OK;
    opened.clear();
    OS_SetBoxHook(RecordBox);
    OS_SetClipboardHook(RecordClipboard);
    OS_SetOpenHook(RecordOpen);
    AppState = AppStateRec{};
    AppState.active = 1;
    AppState.renderEnabled = 1;
    FrameTimer.realClock = 0;
  }

  void TearDown() override {
    LOG_ResetState();
    ERR_ResetState();
    OS_SetBoxHook(nullptr);
    OS_SetClipboardHook(nullptr);
    OS_SetOpenHook(nullptr);
    testfiles::RemoveDir(dir);
  }

  static void SetDataPath(const std::string& path) {
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, UTF_FromUtf8(path).c_str());
  }

  std::string Log() const { return ReadFile(dir / "Log.txt"); }
};

}  // namespace fixture
