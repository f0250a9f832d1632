/*
 * Runs Chromium as a child process and exchanges NUL-ended JSON messages with it over two pipes.
 * Open starts the child, creates a page, attaches to it and keeps the session id that Evaluate
 * later sends with its scripts. Command writes one message, then pulls messages through
 * ReadMessage until the one with its own id turns up, so one command is under way at a time.
 * WaitFor builds on Evaluate by repeating it, and the destructor ends the child.
 */
#include "devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

// Answers to one command arrive within this time, or the browser is stuck.
constexpr int kReadTimeoutMs = 60'000;

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string folders = path;
  size_t start = 0;
  // The <= lets an empty last entry through: with "/bin:" start reaches 5, the size, and the
  // candidate is the bare name, looked up in the current folder. After the last entry start is
  // size + 1, which ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string FindChromium() {
  const char* chosen = std::getenv("TARN_CHROMIUM");
  // A non-empty TARN_CHROMIUM settles the choice: if it cannot be executed the answer is empty,
  // and PATH is not searched instead.
  if (chosen != nullptr && *chosen != '\0') return ::access(chosen, X_OK) == 0 ? chosen : "";
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string found = OnPath(name);
    if (!found.empty()) return found;
  }
  return "";
}

core::Result<std::unique_ptr<HeadlessBrowser>> HeadlessBrowser::Open(const std::string& chromium,
                                                                     const std::string& url) {
  // Made before the child, since its profile folder goes into the arguments. The early returns
  // below run the destructor, which skips the fields still at -1.
  std::unique_ptr<HeadlessBrowser> browser(new HeadlessBrowser());
  int commands[2];
  int answers[2];
  // Close-on-exec keeps the parent's ends out of the browser. If it kept commands[1] open, closing
  // that end in the parent would not bring end of file on the browser's input.
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
    return core::Error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-dev-shm-usage",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + browser->profile_.path().string(),
                                   "about:blank"};
  // Chromium refuses to start as root with its sandbox on; other users keep it.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  const pid_t pid = ::fork();
  if (pid < 0) return core::Error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The pipe ends go to descriptors 3 and 4, where the browser looks for
    // them; moved out of the way first, since either may already be 3 or 4.
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(answers[1], F_DUPFD, 10);
    ::dup2(in, 3);
    ::dup2(out, 4);
    const std::string log = (browser->profile_.path() / "browser.log").string();
    const int quiet = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    // These pointers reach into the strings of args, which must stay unchanged until execv; the
    // null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(chromium.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  // From here the destructor closes both ends and reaps the child, also when a command below
  // fails.
  browser->pid_ = pid;
  browser->to_browser_ = commands[1];
  browser->from_browser_ = answers[0];
  core::Result<nlohmann::json> target = browser->Command("Target.createTarget", {{"url", "about:blank"}});
  if (!target.ok()) return target.status();
  // With flatten, messages for the page travel on the same pipe and are told apart by a sessionId
  // beside their id.
  core::Result<nlohmann::json> attached =
      browser->Command("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
  if (!attached.ok()) return attached.status();
  browser->session_ = (*attached)["sessionId"].get<std::string>();
  if (auto enabled = browser->Command("Page.enable", nlohmann::json::object(), browser->session_);
      !enabled.ok())
    return enabled.status();
  if (auto went = browser->Command("Page.navigate", {{"url", url}}, browser->session_); !went.ok())
    return went.status();
  // The answer to Page.navigate does not mean that the page has finished loading, so its state is
  // polled.
  if (core::Status loaded = browser->WaitFor("document.readyState === 'complete'"); !loaded.ok())
    return loaded;
  return browser;
}

HeadlessBrowser::~HeadlessBrowser() {
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  // A pid_ of -1 must not get past this check: waitpid would take it as any child, and kill as
  // every process it may signal.
  if (pid_ > 0) {
    // Closing the pipe asks the browser to end; it gets a few seconds.
    for (int i = 0; i < 50; ++i) {
      // WNOHANG answers 0 while the child still runs; 50 rounds of 100 ms give it about 5 seconds
      // before SIGKILL.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

core::Result<nlohmann::json> HeadlessBrowser::ReadMessage() {
  for (;;) {
    // One read may bring several messages or part of one, so pending_ is searched before the pipe
    // is read. From "{}", NUL, "[" the end is 2: two bytes are parsed, three erased, and "[" waits
    // for its rest.
    const size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      // The false turns parse exceptions off; bad text gives a discarded value instead. It is
      // erased before that check, so the next call starts at the following message.
      nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      if (message.is_discarded()) return core::Error("the browser sent a message that is not JSON");
      return message;
    }
    pollfd wait{from_browser_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kReadTimeoutMs);
    if (ready <= 0) return core::Error("the browser gave no answer");
    char buffer[65536];
    const ssize_t got = ::read(from_browser_, buffer, sizeof buffer);
    if (got <= 0) return core::Error("the browser closed its pipe");
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

core::Result<nlohmann::json> HeadlessBrowser::Command(const std::string& method, nlohmann::json params,
                                                      const std::string& session) {
  const int id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string bytes = message.dump();
  bytes.push_back('\0');
  // A pipe may take fewer bytes than offered, so writing goes on from where the last write
  // stopped.
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = ::write(to_browser_, bytes.data() + sent, bytes.size() - sent);
    if (wrote <= 0) return core::Error("cannot write to the browser");
    sent += static_cast<size_t>(wrote);
  }
  // Events that arrive in between are of no interest here.
  for (;;) {
    core::Result<nlohmann::json> answer = ReadMessage();
    if (!answer.ok()) return answer.status();
    // Events carry no id. An answer with another id, such as a late one to a command that had
    // timed out, is dropped as well.
    if (!answer->contains("id") || (*answer)["id"] != id) continue;
    if (answer->contains("error")) return core::Error(method + ": " + (*answer)["error"].dump());
    return (*answer)["result"];
  }
}

core::Result<nlohmann::json> HeadlessBrowser::Evaluate(const std::string& expression) {
  core::Result<nlohmann::json> result =
      Command("Runtime.evaluate",
              {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session_);
  if (!result.ok()) return result.status();
  // A script that throws still gets a normal answer from the protocol, with the exception
  // described inside the result.
  if (result->contains("exceptionDetails"))
    return core::Error("script failed: " + (*result)["exceptionDetails"].dump());
  const nlohmann::json& value = (*result)["result"];
  // An expression that yields undefined comes back without a value and is reported as JSON null.
  return value.contains("value") ? value["value"] : nlohmann::json(nullptr);
}

core::Status HeadlessBrowser::WaitFor(const std::string& expression, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::string last;
  while (std::chrono::steady_clock::now() < until) {
    core::Result<nlohmann::json> value = Evaluate(expression);
    // Only the JSON value true ends the wait; 1 or "true" does not. A failed evaluation is kept in
    // last and tried again like any other value.
    if (value.ok() && *value == true) return core::Status::Ok();
    last = value.ok() ? value->dump() : value.message();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return core::Error("waited in vain for " + expression + " (last: " + last + ")");
}

}  // namespace testsupport
