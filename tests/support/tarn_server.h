// Runs the real tarn binary for endpoint tests: in a given working folder, on
// a free loopback port, with its standard output and error captured.
//
//   testsupport::TempDir dir;
//   auto tarn = testsupport::TarnServer::Start(dir.path(), testsupport::TarnOptions().Env("MORAYDEBUG=1\n"));
//   ASSERT_TRUE(tarn.ok()) << tarn.message();
//   testsupport::Reply reply = (*tarn)->Get("/getalgokeys?algokey=all");
//   EXPECT_EQ(reply.status, 200);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"
#include "support/temp_dir.h"

namespace testsupport {

// One HTTP answer; status 0 (and error set) when none came.
struct Reply {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;

  // The first value of a header (names compare without case), or empty.
  std::string Header(const std::string& name) const;
};

struct TarnOptions {
  // Written to tarn.env in the working folder; no file when unset.
  std::optional<std::string> tarn_env;
  // The command line after the program name. Unset: "127.0.0.1 <free port>",
  // or "127.0.0.1 <free port> 1" when https is set.
  std::optional<std::vector<std::string>> args;
  // Talk HTTPS (certificates are not checked).
  bool https = false;
  // Run as the user nobody (uid and gid 65534) when the test runs as root, so
  // that per-user limits such as RLIMIT_NPROC bind it (they do not bind root).
  // The working folder must then be open to that user.
  bool as_nobody = false;

  TarnOptions& Env(std::string text) {
    tarn_env = std::move(text);
    return *this;
  }
  TarnOptions& Args(std::vector<std::string> words) {
    args = std::move(words);
    return *this;
  }
  TarnOptions& Https() {
    https = true;
    return *this;
  }
  TarnOptions& AsNobody() {
    as_nobody = true;
    return *this;
  }
};

class TarnServer {
 public:
  // Starts tarn in workdir and waits until it answers /areyoubusy (it learns
  // host and port from the banner). Fails with the captured output when the
  // process ends or gives no answer within a minute.
  static core::Result<std::unique_ptr<TarnServer>> Start(const std::filesystem::path& workdir,
                                                         TarnOptions options = {});
  // Stops the process if it still runs (see Stop).
  ~TarnServer();
  TarnServer(const TarnServer&) = delete;
  TarnServer& operator=(const TarnServer&) = delete;

  Reply Get(const std::string& target);
  // A form-encoded POST.
  Reply Post(const std::string& path, const std::string& form_body);
  // Any method; content_type applies when body is not empty.
  Reply Send(const std::string& method, const std::string& target, const std::string& body = "",
             const std::string& content_type = "application/x-www-form-urlencoded");

  // Any method with a body and these request headers (its Content-Type among them).
  Reply SendWithBody(const std::string& method, const std::string& target, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& headers);

  // Any method with extra request headers and no body.
  Reply SendWithHeaders(const std::string& method, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers);

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // The process id while it runs (for /proc reads and signals), -1 after Stop.
  pid_t pid() const { return pid_; }
  std::string Stdout() const;
  std::string Stderr() const;
  // Ends the process (SIGTERM, SIGKILL when it has not ended two minutes
  // later) and returns its wait status. A sanitizer report in its output
  // ("runtime error", "AddressSanitizer", "LeakSanitizer") fails the running
  // test; in the sanitizer build SIGTERM first runs the service's leak check.
  int Stop();

 private:
  TarnServer() = default;
  core::Status WaitUntilServing();
  Reply SendRequest(const std::string& method, const std::string& target, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& headers);

  TempDir output_dir_;  // holds stdout.txt and stderr.txt
  pid_t pid_ = -1;
  bool https_ = false;
  std::string host_;
  int port_ = 0;
};

// The outcome of a tarn run that ends by itself (killed after two minutes). A
// sanitizer report in its output fails the running test, as in Stop.
struct TarnExit {
  int exit_status = -1;  // -1 when killed or ended by a signal
  std::string stdout_text;
  std::string stderr_text;
};
TarnExit RunTarnToExit(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                       const std::optional<std::string>& tarn_env = std::nullopt);

// A TCP port that was free on 127.0.0.1 a moment ago.
int FreeLoopbackPort();

}  // namespace testsupport
