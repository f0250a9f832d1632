// Starts the kafka_mock_broker program (support/kafka_mock_broker.cpp) as a
// child process for one test and stops it again. Header-only, so any test
// binary can use it; the test passes the program's path, e.g. from
//   target_compile_definitions(t PRIVATE KAFKA_MOCK_BROKER="$<TARGET_FILE:kafka_mock_broker>")
//   add_dependencies(t kafka_mock_broker)
//
//   std::string error;
//   auto broker = testsupport::MockKafkaBroker::Start(KAFKA_MOCK_BROKER, {"orders:3", "logs:1"}, &error);
//   ASSERT_TRUE(broker) << error;
//   use broker->bootstrap() as the cluster ("127.0.0.1:PORT").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class MockKafkaBroker {
 public:
  // Starts program with the given arguments (topics as "name[:partitions]",
  // options as in the program's usage) and waits, at most wait, for the
  // address line. Returns null with *error set when that fails.
  static std::unique_ptr<MockKafkaBroker> Start(const std::string& program,
                                                const std::vector<std::string>& args, std::string* error,
                                                std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return Fail(error, "pipe: " + std::string(std::strerror(errno)));
    if (pipe2(from_child, O_CLOEXEC) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return Fail(error, "pipe: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (rc != 0) {
      close(to_child[1]);
      close(from_child[0]);
      return Fail(error, "cannot start " + program + ": " + std::strerror(rc));
    }
    std::unique_ptr<MockKafkaBroker> broker(new MockKafkaBroker(pid, to_child[1], from_child[0]));
    if (!broker->ReadAddress(wait, error)) return nullptr;
    return broker;
  }

  // Closes the child's standard input (its signal to stop) and reaps it,
  // killing it when it does not end within a few seconds.
  ~MockKafkaBroker() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (stdout_fd_ >= 0) close(stdout_fd_);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  MockKafkaBroker(const MockKafkaBroker&) = delete;
  MockKafkaBroker& operator=(const MockKafkaBroker&) = delete;

  // The bootstrap address list, e.g. "127.0.0.1:40123".
  const std::string& bootstrap() const { return bootstrap_; }

 private:
  MockKafkaBroker(pid_t pid, int stdin_fd, int stdout_fd)
      : pid_(pid), stdin_fd_(stdin_fd), stdout_fd_(stdout_fd) {}

  static std::unique_ptr<MockKafkaBroker> Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return nullptr;
  }

  bool ReadAddress(std::chrono::milliseconds wait, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string line;
    while (true) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (error) *error = "kafka_mock_broker printed no address in time";
        return false;
      }
      struct pollfd out {
        stdout_fd_, POLLIN, 0
      };
      int ready = poll(&out, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char c;
      ssize_t n = read(stdout_fd_, &c, 1);
      if (n <= 0) {
        if (error) *error = "kafka_mock_broker ended before printing its address";
        return false;
      }
      if (c == '\n') break;
      line += c;
    }
    bootstrap_ = line;
    return !bootstrap_.empty();
  }

  pid_t pid_;
  int stdin_fd_;
  int stdout_fd_;
  std::string bootstrap_;
};

}  // namespace testsupport
