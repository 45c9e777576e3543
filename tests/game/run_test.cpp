// One whole run of the real game executable under the test's display: it
// starts, runs frames, closes its window by itself and leaves a complete log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct RunResult {
  bool finished = false;   // false: killed after the time limit
  int exitCode = -1;
};

// Starts the game with the data and configuration folders in home and waits
// at most limit for it to end.
RunResult RunGame(const std::string& home, int quitAfterFrames, std::chrono::seconds limit) {
  const std::string binary = ZEMBROLA_BINARY_DIR "/zembrola";
  const std::string frames = std::to_string(quitAfterFrames);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("ZEMBROLA_QUIT_AFTER_FRAMES", frames.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(ZEMBROLA_BINARY_DIR) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), (char*)nullptr);
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.finished = true;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(GameRun, StartsRunsFramesAndClosesWithACompleteLog) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  char pattern[] = "/tmp/zembrola_run_XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const std::string home = made;

  const RunResult run = RunGame(home, 30, std::chrono::seconds(60));
  ASSERT_TRUE(run.finished) << "the game did not end by itself: no frames ran within 60 s";
  EXPECT_EQ(run.exitCode, 0);

  const std::string log = ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  ASSERT_FALSE(log.empty()) << "no Log.txt in the data folder";
  const size_t header = log.find("Zembrola v1.21.4 (Harrowfen Studio)");
  EXPECT_NE(header, std::string::npos) << log;
  const size_t os = log.find("Operating System : ");
  EXPECT_NE(os, std::string::npos) << log;
  EXPECT_LT(header, os);

  // "Closing Log" is the last section: only its banner follows it.
  const size_t closing = log.rfind("// Closing Log");
  ASSERT_NE(closing, std::string::npos) << log;
  std::string tail = log.substr(closing + std::string("// Closing Log").size());
  for (char c : std::string("/-\r\n ")) tail.erase(std::remove(tail.begin(), tail.end(), c), tail.end());
  EXPECT_TRUE(tail.empty()) << "after Closing Log: " << tail;

  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
