#include "server/stop_leak_check.h"

#ifdef TARN_SANITIZER_BUILD

#include <fcntl.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace server {
namespace {

int stop_pipe[2] = {-1, -1};

// Only a write here: the signal may arrive on any thread at any moment.
void OnStop(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(stop_pipe[1], &byte, 1);
}

// The leak check runs on an ordinary thread while the others are held still
// by the checker, so that what they hold counts as reachable. Ending through
// exit() instead would run the static destructors under the serving threads.
void EndAfterLeakCheck() {
  char byte = 0;
  while (::read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  __lsan_do_leak_check();  // ends the process with a report when something leaked
  // Otherwise end as SIGTERM ends the service in every other build.
  ::signal(SIGTERM, SIG_DFL);
  ::kill(::getpid(), SIGTERM);
  ::pause();
}

}  // namespace

void InstallStopLeakCheck() {
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return;  // SIGTERM keeps its default action
  std::thread(EndAfterLeakCheck).detach();
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace server

#else

namespace server {

void InstallStopLeakCheck() {}

}  // namespace server

#endif
