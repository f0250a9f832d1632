// HTTPS mode of the real binary: certificate files and protocol versions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

bool HaveOpenssl() { return std::system("openssl version > /dev/null 2>&1") == 0; }

// Exit status of a shell command.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST(Https, ServesTls13AndRefusesTls12) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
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
  EXPECT_NE(Shell(connect + " -tls1_1 < /dev/null > /dev/null 2>&1"), 0);
  // The server still serves after refusing the old protocols.
  EXPECT_EQ((*tarn)->Get("/getalgokeys?algokey=all").status, 200);
}

}  // namespace
