/*
 * Runs the game as a child process and waits for it within a time limit. The child sets up its
 * environment, stderr and current folder before it becomes the game; the parent polls, then reads
 * back the files left in home.
 */
#include "support/gamerun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/files.h"

namespace gamerun {

RunResult RunGame(const std::string& home, const RunOptions& options) {
  const std::string binary = ZEMBROLA_BINARY_DIR "/zembrola";
  const std::string frames = std::to_string(options.quitAfterFrames);
  const std::string errors = home + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    if (options.quitAfterFrames > 0) setenv("ZEMBROLA_QUIT_AFTER_FRAMES", frames.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!options.screenshot.empty()) {
      setenv("ZEMBROLA_SCREENSHOT", options.screenshot.c_str(), 1);
      setenv("ZEMBROLA_SCREENSHOT_AT", "30", 1);
    }
    // Applied after the settings above, so a test can replace them; unset comes last and wins over
    // both.
    for (const auto& [name, value] : options.set) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    // Codes 125, 126 and 127 tell a failed redirect, folder change and start apart. _exit skips
    // the exit handlers copied from the test process.
    if (!freopen(errors.c_str(), "w", stderr)) _exit(125);
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), (char*)nullptr);
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  const auto end = std::chrono::steady_clock::now() + options.limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.finished = true;
      // A death by signal becomes 128 plus its number: signal 11 gives 139.
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie stays; finished remains false and exitCode -1.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.errors = testfiles::ReadFile(errors);
  result.log = testfiles::ReadFile(home + "/Harrowfen Studio/Zembrola/Log.txt");
  return result;
}

}  // namespace gamerun
