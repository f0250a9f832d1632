#include "deploy/sshd_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

// The command goes through a shell, which is why callers put single quotes around paths. Only exit
// status 0 counts as success.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// useradd, chpasswd and userdel fail while another process holds the
// account files' lock (test binaries run in parallel): try a few times.
bool RunWithRetry(const std::function<bool()>& step) {
  // 50 tries with 100 ms between them give a lock about five seconds to clear. The step is run
  // again from its start, so it has to be repeatable.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// One account per fixture, so parallel test binaries never share a password.
std::string UniqueUserName() {
  // The process id separates test binaries and the counter separates fixtures within one: process
  // 4711 gets tarnsftp4711_0, then tarnsftp4711_1.
  static std::atomic<int> counter{0};
  return "tarnsftp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Binding to port 0 lets the kernel pick a number, and 0 is returned if any step fails. The socket
// is closed again so that sshd can bind the port itself.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepting(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The alphabet has no colon. That matters twice: chpasswd reads "user:password" lines, and
// readcreds cuts a password at its colon.
std::string RandomPassword() {
  const std::string alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::string out;
  for (int i = 0; i < 20; ++i) out += alphabet[device() % alphabet.size()];
  return out;
}

// "type base64" of a public key file ("ssh-ed25519 AAAA... comment").
std::string PublicKeyFields(const std::string& pub_path) {
  // Extraction stops at blanks, so the third field, the comment given to ssh-keygen, is left out.
  std::istringstream in(ReadText(pub_path));
  std::string type, key;
  in >> type >> key;
  return type + " " + key;
}

// The empty passphrase keeps ssh-keygen from asking for one. It would also ask before overwriting,
// so no file may exist at the path yet.
bool GenerateKey(const std::string& path) {
  return Run("ssh-keygen -q -t ed25519 -N '' -C tarn-test -f '" + path + "' >/dev/null 2>&1");
}

bool SetPassword(const std::string& user, const std::string& password) {
  FILE* pipe = ::popen("chpasswd", "w");
  if (pipe == nullptr) return false;
  // The password travels through the pipe and so does not appear in a command line that other
  // processes could list.
  std::fprintf(pipe, "%s:%s\n", user.c_str(), password.c_str());
  // pclose waits for chpasswd and returns its exit status, so success is known only here.
  return ::pclose(pipe) == 0;
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

std::unique_ptr<SshdFixture> SshdFixture::Start(std::string& error) {
  if (!RunningAsRoot()) {
    error = "the SFTP peer needs root (test user and sshd)";
    return nullptr;
  }
  std::unique_ptr<SshdFixture> f(new SshdFixture());
  const std::string dir = f->dir_.path().string();
  // sshd and the test user must reach the remote root inside the temp folder.
  ::chmod(dir.c_str(), 0755);
  ::mkdir("/run/sshd", 0755);

  const std::string user = UniqueUserName();
  // The account needs neither a home folder nor a login shell, because the configuration below
  // forces internal-sftp, which sshd handles itself.
  if (!RunWithRetry(
          [&] { return Run("useradd -M -d /nonexistent -s /usr/sbin/nologin " + user + " 2>/dev/null"); })) {
    error = "useradd failed";
    return nullptr;
  }
  f->user_ = user;  // from here on the destructor removes the account
  f->password_ = RandomPassword();
  if (!RunWithRetry([&] { return SetPassword(f->user_, f->password_); })) {
    error = "chpasswd failed";
    return nullptr;
  }
  f->remote_root_ = dir + "/remote";
  // The empty entry comes first, since the root must exist before its two subfolders. Each one is
  // handed to the test user, under whose account the uploads are written.
  for (const char* sub : {"", "/deploy", "/models"}) {
    std::string folder = f->remote_root_ + sub;
    ::mkdir(folder.c_str(), 0755);
    if (!Run("chown " + f->user_ + " '" + folder + "'")) {
      error = "chown failed";
      return nullptr;
    }
  }

  const std::string host_key = dir + "/ssh_host_ed25519_key";
  if (!GenerateKey(host_key)) {
    error = "ssh-keygen failed";
    return nullptr;
  }
  // Chosen before the known hosts line and the configuration are built, as both contain the
  // number.
  f->port_ = FreeLoopbackPort();
  if (f->port_ == 0) {
    error = "no free loopback port";
    return nullptr;
  }
  f->known_hosts_line_ = "[127.0.0.1]:" + std::to_string(f->port_) + " " + PublicKeyFields(host_key + ".pub");

  const std::string config = dir + "/sshd_config";
  // Password login is the one method left on, for the one test user, and each session is limited
  // to SFTP. The loopback address keeps the server off the network.
  WriteText(config, "Port " + std::to_string(f->port_) +
                        "\n"
                        "ListenAddress 127.0.0.1\n"
                        "HostKey " +
                        host_key +
                        "\n"
                        "PidFile " +
                        dir +
                        "/sshd.pid\n"
                        "UsePAM no\n"
                        "PasswordAuthentication yes\n"
                        "KbdInteractiveAuthentication no\n"
                        "PubkeyAuthentication no\n"
                        "PermitRootLogin no\n"
                        "AllowUsers " +
                        f->user_ +
                        "\n"
                        "AuthorizedKeysFile none\n"
                        "StrictModes no\n"
                        "MaxStartups 100\n"
                        "LogLevel ERROR\n"
                        "Subsystem sftp internal-sftp\n"
                        "ForceCommand internal-sftp\n");

  const std::string log = dir + "/sshd.log";
  pid_t pid = ::fork();
  if (pid < 0) {
    error = "fork failed";
    return nullptr;
  }
  // The child sends its output to the log and becomes sshd. -D keeps sshd in the foreground, so
  // the stored process id is the server's own, and -e makes it log to the redirected stderr. If
  // execl fails, _exit ends the child without running the test program's exit handlers, and the
  // wait loop reports the early exit.
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
    }
    ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  f->pid_ = pid;

  // Readiness wait: sshd either accepts on its port or exits with a reason in its log.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (Accepting(f->port_)) return f;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has already collected the child, so its number may be reused. Clearing it stops
      // the destructor from signalling an unrelated process.
      f->pid_ = -1;
      error = "sshd exited: " + ReadText(log);
      return nullptr;
    }
    // 200 rounds of 50 ms allow roughly ten seconds. After that pid_ is still set, so the
    // destructor ends the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "sshd did not start listening: " + ReadText(log);
  return nullptr;
}

// Stops the server and waits for it before deleting the account it serves. Both steps are guarded,
// because Start may have failed before the process or the account existed.
SshdFixture::~SshdFixture() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!user_.empty()) RunWithRetry([&] { return Run("userdel -f " + user_ + " >/dev/null 2>&1"); });
}

std::string SshdFixture::ForeignKnownHostsLine() const {
  const std::string key = dir_.File("foreign_key");
  // remove does not mind a missing file, so the first call works too. Later calls need it, as
  // ssh-keygen would otherwise ask about overwriting the old pair.
  std::filesystem::remove(key);
  std::filesystem::remove(key + ".pub");
  if (!GenerateKey(key)) return "";
  return "[127.0.0.1]:" + std::to_string(port_) + " " + PublicKeyFields(key + ".pub");
}

// Empties the two folders but keeps them, since they belong to the test user and Start alone
// creates them.
void SshdFixture::ClearRemote() const {
  for (const char* sub : {"/deploy", "/models"}) {
    for (const auto& entry : std::filesystem::directory_iterator(remote_root_ + sub)) {
      std::filesystem::remove_all(entry.path());
    }
  }
}

}  // namespace testsupport
