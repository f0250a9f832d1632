#include "support/tarn_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Settings of tarn.env that a test's own environment must not override.
constexpr const char* kSettingKeys[] = {"KUBERNETES=", "MORAYDEBUG=", "MODELPASSPHRASE=", "SFTPKNOWNHOSTS="};

// The start of the fixed sequence the service seeds its generators from
// (the test binaries' own seed, tests/support/test_main.cpp).
constexpr const char* kTestSeed = "TARN_TEST_SEED=20261215";

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The service run as nobody cannot reach the build folder of a clone that
// sits in a folder closed to other users. It starts instead from a link to
// (or a copy of) the binary and a copy of the leak suppressions named in
// LSAN_OPTIONS, in a folder every user may read; made once per test process.
struct NobodyFiles {
  std::string binary;        // empty when they could not be made
  std::string lsan_options;  // LSAN_OPTIONS=... naming the copied suppressions, or empty
};

const NobodyFiles& FilesForNobody() {
  static TempDir folder;
  static const NobodyFiles files = [] {
    namespace fs = std::filesystem;
    NobodyFiles made;
    std::error_code error;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec,
                    error);
    const fs::path binary = folder.path() / "tarn";
    fs::create_hard_link(TARN_BINARY, binary, error);
    if (error) {
      error.clear();
      fs::copy_file(TARN_BINARY, binary, error);
    }
    if (error) return made;
    fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                    error);
    made.binary = binary.string();
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string options = lsan ? lsan : "";
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    if (at != std::string::npos) {
      const size_t start = at + key.size();
      const size_t end = std::min(options.find(':', start), options.size());
      const fs::path copy = folder.path() / "lsan.supp";
      fs::copy_file(options.substr(start, end - start), copy, fs::copy_options::overwrite_existing, error);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read, error);
      made.lsan_options = "LSAN_OPTIONS=" + options.substr(0, start) + copy.string() + options.substr(end);
    }
    return made;
  }();
  return files;
}

// Starts the binary in workdir with args; its output goes to the two files.
pid_t Spawn(const std::filesystem::path& workdir, const std::vector<std::string>& args,
            const std::string& stdout_path, const std::string& stderr_path, bool as_nobody = false) {
  const bool drop_privileges = as_nobody && ::geteuid() == 0;
  const NobodyFiles* nobody = drop_privileges ? &FilesForNobody() : nullptr;
  std::vector<std::string> words = {nobody != nullptr && !nobody->binary.empty() ? nobody->binary : TARN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<char*> envp;
  bool seeded = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool setting = false;
    for (const char* key : kSettingKeys) setting |= std::strncmp(*entry, key, std::strlen(key)) == 0;
    // The copied suppressions stand in for the ones in the clone.
    if (nobody != nullptr && !nobody->lsan_options.empty() && std::strncmp(*entry, "LSAN_OPTIONS=", 13) == 0)
      setting = true;
    if (!setting) envp.push_back(*entry);
    seeded |= std::strncmp(*entry, kTestSeed, std::strlen("TARN_TEST_SEED=")) == 0;
  }
  // The service's draws follow a fixed sequence, as the tests' own do, unless
  // the test's environment names another start.
  std::string seed = kTestSeed;
  if (!seeded) envp.push_back(seed.data());
  std::string lsan = nobody != nullptr ? nobody->lsan_options : "";
  if (!lsan.empty()) envp.push_back(lsan.data());
  envp.push_back(nullptr);

  int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::string dir = workdir.string();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (out < 0 || err < 0 || in < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
    if (drop_privileges &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
      _exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : {out, err, in}) {
    if (fd >= 0) ::close(fd);
  }
  return pid;
}

// The wait status of pid when it has ended, without waiting.
std::optional<int> Ended(pid_t pid) {
  // A returned status means the child has been reaped. Its pid may then be reused, so callers must
  // not signal it or wait for it again.
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  return std::nullopt;
}

int KillAndWait(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Asks pid to stop (SIGTERM) and waits for it: the sanitizer build's service
// runs its leak check first, which takes a moment. One that does not end
// within two minutes is killed.
int StopAndWait(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (Clock::now() < deadline) {
    if (std::optional<int> status = Ended(pid)) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "tarn did not end within two minutes of SIGTERM";
  return KillAndWait(pid, SIGKILL);
}

// A sanitizer report in the service's output fails the running test: the
// service is part of what the test checks.
void ExpectNoSanitizerReport(const std::string& stdout_text, const std::string& stderr_text) {
  for (const std::string* text : {&stderr_text, &stdout_text}) {
    // npos is the largest size_t, so min keeps the earliest mark found, and first stays npos when
    // none of the three occurs.
    size_t first = std::string::npos;
    for (const char* mark : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
      first = std::min(first, text->find(mark));
    if (first == std::string::npos) continue;
    // From the start of the report's first line.
    const size_t line = text->rfind('\n', first);
    ADD_FAILURE() << "the tarn service printed a sanitizer report:\n"
                  << text->substr(line == std::string::npos ? 0 : line + 1, 8000);
    return;
  }
}

// Without a value nothing is written, and a tarn.env already in the folder stays as it is.
void WriteSettings(const std::filesystem::path& workdir, const std::optional<std::string>& tarn_env) {
  if (tarn_env) WriteText((workdir / "tarn.env").string(), *tarn_env);
}

Reply ToReply(const httplib::Result& result) {
  Reply reply;
  if (!result) {
    reply.error = httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.body = result->body;
  for (const auto& [name, value] : result->headers) reply.headers.emplace_back(name, value);
  return reply;
}

}  // namespace

std::string Reply::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    // The sizes must match because strncasecmp looks at key.size() characters at most: without
    // that check a header "Content" would answer for "Content-Type".
    if (key.size() == name.size() && strncasecmp(key.c_str(), name.c_str(), key.size()) == 0) return value;
  }
  return "";
}

// Binds with sin_port left at 0, which makes the kernel pick a free port, and reads the choice
// back with getsockname. Gives 0 when a step fails. Closing the socket releases the port, so
// another process can take it before the caller does.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

core::Result<std::unique_ptr<TarnServer>> TarnServer::Start(const std::filesystem::path& workdir,
                                                            TarnOptions options) {
  WriteSettings(workdir, options.tarn_env);
  const bool own_port = !options.args.has_value();
  std::string failure;
  // A free port can be taken by someone else before tarn binds it; try again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<std::string> args = options.args.value_or(std::vector<std::string>());
    if (own_port) {
      args = {"127.0.0.1", std::to_string(FreeLoopbackPort())};
      if (options.https) args.push_back("1");
    }
    // Each attempt gets a new object with its own output folder and port_ at 0, so the banner of a
    // failed attempt cannot be taken for this one's.
    std::unique_ptr<TarnServer> server(new TarnServer());
    server->https_ = options.https;
    server->pid_ = Spawn(workdir, args, server->output_dir_.File("stdout.txt"),
                         server->output_dir_.File("stderr.txt"), options.as_nobody);
    if (server->pid_ < 0) return core::Error("cannot start " TARN_BINARY);
    core::Status serving = server->WaitUntilServing();
    if (serving.ok()) return server;
    failure = serving.message();
    // Another attempt helps only when the port was chosen here; with the caller's own arguments it
    // would be the same port again. The match works because the failure message includes the
    // captured output.
    if (!own_port || failure.find("address already in use") == std::string::npos) break;
  }
  return core::Error(failure);
}

core::Status TarnServer::WaitUntilServing() {
  static const std::regex kListening("Listening on (\\S*) port (-?\\d+)");
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (Clock::now() < deadline) {
    if (std::optional<int> status = Ended(pid_)) {
      // Ended has reaped the child, so the destructor's Stop must find no pid to signal.
      pid_ = -1;
      return core::Error("tarn ended (wait status " + std::to_string(*status) + ")\nstdout:\n" + Stdout() +
                         "\nstderr:\n" + Stderr());
    }
    std::smatch match;
    std::string err = Stderr();
    if (port_ == 0 && std::regex_search(err, match, kListening)) {
      host_ = match[1].str();
      port_ = std::stoi(match[2].str());
    }
    // The banner alone is not enough: a refused connection (status 0) or another status than 200
    // leads to another round until the deadline.
    if (port_ != 0) {
      Reply reply = Get("/areyoubusy");
      if (reply.status == 200) return core::Status::Ok();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return core::Error("tarn gave no answer within a minute\nstdout:\n" + Stdout() + "\nstderr:\n" + Stderr());
}

TarnServer::~TarnServer() { Stop(); }

int TarnServer::Stop() {
  // Also keeps kill from being called with 0 or -1, which address a whole process group or every
  // process it may signal. A second Stop ends here.
  if (pid_ <= 0) return -1;
  const int status = StopAndWait(pid_);
  pid_ = -1;
  ExpectNoSanitizerReport(Stdout(), Stderr());
  return status;
}

std::string TarnServer::Stdout() const { return ReadText(output_dir_.File("stdout.txt")); }
std::string TarnServer::Stderr() const { return ReadText(output_dir_.File("stderr.txt")); }

Reply TarnServer::Get(const std::string& target) { return Send("GET", target); }

Reply TarnServer::Post(const std::string& path, const std::string& form_body) {
  return Send("POST", path, form_body);
}

Reply TarnServer::Send(const std::string& method, const std::string& target, const std::string& body,
                       const std::string& content_type) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!body.empty()) headers.emplace_back("Content-Type", content_type);
  return SendRequest(method, target, body, headers);
}

Reply TarnServer::SendWithBody(const std::string& method, const std::string& target, const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
  return SendRequest(method, target, body, headers);
}

Reply TarnServer::SendWithHeaders(const std::string& method, const std::string& target,
                                  const std::vector<std::pair<std::string, std::string>>& headers) {
  return SendRequest(method, target, "", headers);
}

Reply TarnServer::SendRequest(const std::string& method, const std::string& target, const std::string& body,
                              const std::vector<std::pair<std::string, std::string>>& headers) {
  // HTTPS listens on every interface; plain HTTP on the host of the banner.
  std::string host = https_ || host_.empty() ? "127.0.0.1" : host_;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  httplib::Client client((https_ ? "https://" : "http://") + host + ":" + std::to_string(port_));
  client.enable_server_certificate_verification(false);
  client.set_connection_timeout(5, 0);
  // Training requests hold the connection until training ends.
  client.set_read_timeout(600, 0);
  httplib::Request request;
  request.method = method;
  request.path = target;
  request.body = body;
  for (const auto& [name, value] : headers) request.set_header(name, value);
  return ToReply(client.send(request));
}

TarnExit RunTarnToExit(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                       const std::optional<std::string>& tarn_env) {
  WriteSettings(workdir, tarn_env);
  TempDir output;
  TarnExit result;
  pid_t pid = Spawn(workdir, args, output.File("stdout.txt"), output.File("stderr.txt"));
  if (pid < 0) return result;
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  std::optional<int> status;
  while (!(status = Ended(pid)) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // From here status holds a value on both paths. A killed run fails WIFEXITED, so its exit_status
  // stays -1, but its output is still read and checked.
  if (!status) status = KillAndWait(pid, SIGKILL);
  if (WIFEXITED(*status)) result.exit_status = WEXITSTATUS(*status);
  result.stdout_text = ReadText(output.File("stdout.txt"));
  result.stderr_text = ReadText(output.File("stderr.txt"));
  ExpectNoSanitizerReport(result.stdout_text, result.stderr_text);
  return result;
}

}  // namespace testsupport
