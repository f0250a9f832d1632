/*
 * Counts a user's tasks by scanning /proc, and sets a process's task limit from a forked child
 * whose exit code carries the result.
 */
#include "support/task_limit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

int TasksOfUser(uid_t uid) {
  namespace fs = std::filesystem;
  int count = 0;
  // The closing tab keeps uid 655 from matching 65534; the real uid comes first.
  const std::string wanted = "Uid:\t" + std::to_string(uid) + "\t";
  // Makes a /proc entry without a task folder an empty loop, not an exception.
  std::error_code ignored;
  for (const auto& process : fs::directory_iterator("/proc", ignored)) {
    for (const auto& task : fs::directory_iterator(process.path() / "task", ignored)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        if (line.rfind(wanted, 0) == 0) ++count;
        break;
      }
    }
  }
  return count;
}

bool LimitTasksOfNobodyProcess(pid_t pid, rlim_t tasks, bool keep_hard) {
  const pid_t helper = ::fork();
  if (helper == 0) {
    // Group first: after setuid the child may no longer change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(1);
    rlimit limit{tasks, tasks};
    if (keep_hard) {
      // Fetches the hard limit so that it is written back unchanged.
      if (::prlimit(pid, RLIMIT_NPROC, nullptr, &limit) != 0) _exit(3);
      limit.rlim_cur = tasks == RLIM_INFINITY ? limit.rlim_max : tasks;
    }
    _exit(::prlimit(pid, RLIMIT_NPROC, &limit, nullptr) == 0 ? 0 : 2);
  }
  int status = 0;
  if (helper < 0 || ::waitpid(helper, &status, 0) != helper) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
