// HTTPS mode of the real binary: certificate files and protocol versions.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/project_tools.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

// Exit status of a shell command.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The outcome of one TLS handshake with 127.0.0.1:port by a client of the
// test's own that offers exactly one protocol version, at security level 0 so
// that the client itself allows the old versions: a refusal then comes from
// the server. Empty when the handshake succeeded, else OpenSSL's reason.
std::string Handshake(int port, int version) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
  std::string outcome = "no connection";
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    ERR_clear_error();
    if (SSL_connect(ssl) == 1) {
      outcome.clear();
      SSL_shutdown(ssl);
    } else {
      const unsigned long error = ERR_peek_error();
      const char* reason = ERR_reason_error_string(error);
      outcome = reason ? reason : "handshake failed without a reason";
    }
    SSL_free(ssl);
  }
  if (fd >= 0) ::close(fd);
  SSL_CTX_free(context);
  return outcome;
}

// A self-signed certificate and its key in dir, under the names given.
bool MakeCertificate(const testsupport::TempDir& dir, const std::string& cert, const std::string& key) {
  return Shell("cd '" + dir.path().string() + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key +
               " -out " + cert + " -days 2 -subj /CN=localhost > /dev/null 2>&1") == 0;
}

// Whether a TCP connection to address:port is accepted. The whole of
// 127.0.0.0/8 is this machine, so a service bound to 127.0.0.1 refuses
// 127.0.0.2 while one on every interface accepts it.
bool Accepts(const char* address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address, &to.sin_addr);
  const bool accepted = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (fd >= 0) ::close(fd);
  return accepted;
}

// The command forms of the README: options before port and secure, the host
// and port alone, and port 0. HTTPS listens where it is told, like HTTP, and
// on every interface only when asked; the banner and /areyoubusy name the
// address and the port actually listened on.
TEST(Https, ListensOnTheAddressTheCommandLineGives) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("openssl"));
  testsupport::TempDir dir;
  ASSERT_TRUE(MakeCertificate(dir, "server.pem", "server.key"));
  ASSERT_TRUE(MakeCertificate(dir, "client.cer.pem", "client.key.pem"));
  struct Case {
    std::string what;
    std::vector<std::string> args;  // "<port>" stands for a free port
    std::string host;               // in the banner and in /areyoubusy
    bool every_interface;
  };
  const Case cases[] = {
      {"the README's options form", {"-addr", "127.0.0.1:<port>", "-certfile", "server.pem", "-keyfile", "server.key",
                                     "<port>", "1"}, "127.0.0.1", false},
      {"options and a host", {"-certfile=server.pem", "-keyfile=server.key", "127.0.0.1", "<port>", "1"}, "127.0.0.1",
       false},
      {"host and port", {"127.0.0.1", "<port>", "1"}, "127.0.0.1", false},
      {"every interface by address", {"-addr", ":<port>", "<port>", "1"}, "", true},
      {"every interface by host", {"0.0.0.0", "<port>", "1"}, "0.0.0.0", true},
      {"port 0", {"127.0.0.1", "0", "1"}, "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string free_port = std::to_string(testsupport::FreeLoopbackPort());
    std::vector<std::string> args;
    for (std::string word : c.args) {
      for (size_t at; (at = word.find("<port>")) != std::string::npos;) word.replace(at, 6, free_port);
      args.push_back(word);
    }
    auto tarn = testsupport::TarnServer::Start(dir.path(), testsupport::TarnOptions().Args(args).Https());
    ASSERT_TRUE(tarn.ok()) << tarn.message();
    const int port = (*tarn)->port();
    EXPECT_GT(port, 0);
    if (c.what != "port 0") {
      EXPECT_EQ(std::to_string(port), free_port);
    }
    EXPECT_EQ((*tarn)->host(), c.host);
    const testsupport::Reply busy = (*tarn)->Get("/areyoubusy");
    EXPECT_EQ(busy.status, 200) << busy.error;
    EXPECT_EQ(busy.body.rfind("tarn,no," + c.host + "," + std::to_string(port) + ",Linux,", 0), 0u) << busy.body;
    EXPECT_THAT((*tarn)->Stdout(), HasSubstr("INFO [HTTPS secure connection will be used.  Use HTTPS to connect to TARN.]"));
    EXPECT_TRUE(Accepts("127.0.0.1", port));
    EXPECT_EQ(Accepts("127.0.0.2", port), c.every_interface);
  }
}

// Plain HTTP on port 0: the banner names the port the system chose.
TEST(Https, PlainHttpOnPortZeroNamesTheChosenPort) {
  testsupport::TempDir dir;
  auto tarn = testsupport::TarnServer::Start(dir.path(), testsupport::TarnOptions().Args({"127.0.0.1", "0"}));
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  const int port = (*tarn)->port();
  EXPECT_GT(port, 0);
  EXPECT_THAT((*tarn)->Stderr(), HasSubstr("Listening on 127.0.0.1 port " + std::to_string(port) + "\n"));
  EXPECT_EQ((*tarn)->Get("/areyoubusy").body.rfind("tarn,no,127.0.0.1," + std::to_string(port) + ",", 0), 0u);
}

TEST(Https, MissingCertificateEndsWithStatus1) {
  testsupport::TempDir dir;
  testsupport::TarnExit run = testsupport::RunTarnToExit(dir.path(), {"localhost", "9000", "1"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.stdout_text,
              HasSubstr("] INFO [HTTPS secure connection will be used.  Use HTTPS to connect to TARN.]"));
  EXPECT_THAT(run.stderr_text, HasSubstr("open client.cer.pem: no such file or directory"));
}

TEST(Https, UnusableCertificateEndsWithStatus1) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("client.cer.pem"), "not a certificate\n");
  testsupport::WriteText(dir.File("client.key.pem"), "not a key\n");
  testsupport::TarnExit run = testsupport::RunTarnToExit(dir.path(), {"localhost", "9000", "1"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.stderr_text, HasSubstr("tls: failed to load certificate client.cer.pem"));
}

TEST(Https, ServesTls13AndRefusesTls12AndTls11) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("openssl"));
  testsupport::TempDir dir;
  ASSERT_EQ(Shell("cd '" + dir.path().string() +
                "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout client.key.pem -out client.cer.pem"
                " -days 2 -subj /CN=localhost > /dev/null 2>&1"),
            0);
  auto tarn = testsupport::TarnServer::Start(dir.path(), testsupport::TarnOptions().Https());
  ASSERT_TRUE(tarn.ok()) << tarn.message();

  testsupport::Reply busy = (*tarn)->Get("/areyoubusy");
  EXPECT_EQ(busy.status, 200);
  EXPECT_THAT(busy.body, HasSubstr("tarn,no,127.0.0.1,"));
  EXPECT_THAT((*tarn)->Stdout(), HasSubstr("INFO [HTTPS secure connection will be used.  Use HTTPS to connect to TARN.]"));

  const std::string connect = "openssl s_client -connect 127.0.0.1:" + std::to_string((*tarn)->port());
  EXPECT_EQ(Shell(connect + " -tls1_3 < /dev/null > /dev/null 2>&1"), 0);
  EXPECT_NE(Shell(connect + " -tls1_2 < /dev/null > /dev/null 2>&1"), 0);
  // The server's own refusal: the client offers the version (its own
  // refusal would be "no protocols available") and the server answers with a
  // protocol-version alert.
  const int port = (*tarn)->port();
  EXPECT_EQ(Handshake(port, TLS1_3_VERSION), "");
  for (int old : {TLS1_1_VERSION, TLS1_2_VERSION})
    EXPECT_EQ(Handshake(port, old), "tlsv1 alert protocol version") << std::hex << old;
  // The server still serves after refusing the old protocols.
  EXPECT_EQ((*tarn)->Get("/getalgokeys?algokey=all").status, 200);
}

}  // namespace
