/*
 * Follows the Kafka connection settings from the stored StreamSettings to librdkafka.
 * getkafkasaslconfig builds a KafkaConfig from the stored values and has NewTLSConfig load the
 * certificate files, ClientProperties turns the result into names and values, and MakeClientConf
 * checks that librdkafka accepts them. The TlsFiles fixture makes real keys and certificates once
 * for its suite and resets the stored settings before and after a test, because they are shared by
 * the whole process.
 */
#include "stream/kafka_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "stream/kafka_client.h"
#include "stream/stream_settings.h"
#include "stream_test_util.h"
#include "support/temp_dir.h"

namespace {

using streamtest::CaptureOutput;
using streamtest::Contains;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // The search goes on one character after a hit, so overlapping hits count: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Certificates made once for the whole suite with the openssl command.
class TlsFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    const std::string d = dir_->path().string();
    // -x509 makes a self-signed certificate, which can therefore serve as its own CA file, and
    // -nodes leaves the key unencrypted so that openssl asks for no passphrase.
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=tarn-test";
    // Makes two unrelated pairs, so that cert.pem with otherkey.pem is a mismatch of two valid
    // files, and joins both certificates in two.pem for a CA file with two entries. The commands
    // are chained with &&, so one failing step makes ok_ false.
    std::string script =
        "cd '" + d + "' && " + make + " -keyout key.pem -out cert.pem 2>/dev/null && " + make +
        " -keyout otherkey.pem -out other.pem 2>/dev/null && cat cert.pem other.pem > two.pem";
    ok_ = std::system(script.c_str()) == 0;
    // A file that can be read but holds no PEM block, as opposed to none.pem and noca.pem, which
    // do not exist.
    testsupport::WriteText(d + "/nocerts.pem", "no certificates in here\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so a machine without openssl gives
    // this message and not a row of misleading file errors.
    ASSERT_TRUE(ok_) << "openssl (scripts/deps.txt) could not make the test certificates";
    streamutils::ResetStreamSettings();
  }
  void TearDown() override { streamutils::ResetStreamSettings(); }
  static std::string File(const std::string& name) { return dir_->File(name); }

  // Static because gtest makes a new fixture object for each test, while the files have to last
  // for the whole suite.
  static testsupport::TempDir* dir_;
  static bool ok_;
};
testsupport::TempDir* TlsFiles::dir_ = nullptr;
bool TlsFiles::ok_ = false;

TEST(SaslMechanism, ExactComparison) {
  struct Case {
    const char* setting;
    const char* mechanism;
  };
  // The three settings must match exactly. Lower case, a leading blank and even the mechanism's
  // own name SCRAM-SHA-256 give an empty result.
  constexpr Case cases[] = {{"PLAIN", "PLAIN"},
                            {"SCRAM256", "SCRAM-SHA-256"},
                            {"SCRAM512", "SCRAM-SHA-512"},
                            {"scram512", ""},
                            {"plain", ""},
                            {"SCRAM-SHA-256", ""},
                            {" SCRAM512", ""},
                            {"", ""},
                            {"ERROR", ""}};
  for (const auto& c : cases) EXPECT_EQ(streamutils::SaslMechanismFor(c.setting), c.mechanism) << c.setting;
}

TEST_F(TlsFiles, NewTLSConfigLoadsPairAndRoots) {
  struct Case {
    std::string cert, key, ca;
    bool client_cert, ca_pool;
    int ca_certificates;
    std::string error;  // part of the error, empty for success
    std::string line;   // ERROR line expected, empty for none
  };
  // The pair is loaded before the CA file. If the pair fails, the result holds neither pair nor
  // pool; if the CA file cannot be opened, the pair stays in the result beside the error. A CA
  // file without certificates is no error: the pool exists and counts 0.
  const Case cases[] = {
      {File("cert.pem"), File("key.pem"), File("cert.pem"), true, true, 1, "", ""},
      {File("cert.pem"), File("key.pem"), File("two.pem"), true, true, 2, "", ""},
      {File("cert.pem"), File("key.pem"), File("nocerts.pem"), true, true, 0, "", ""},
      {File("none.pem"), File("key.pem"), File("cert.pem"), false, false, 0,
       "open " + File("none.pem") + ": no such file or directory",
       "ERROR [NewTLSConfig TARN Cannot config TLS - open"},
      {File("cert.pem"), File("otherkey.pem"), File("cert.pem"), false, false, 0,
       "tls: private key does not match public key",
       "ERROR [NewTLSConfig TARN Cannot config TLS - tls: private"},
      {File("nocerts.pem"), File("key.pem"), File("cert.pem"), false, false, 0,
       "tls: failed to find any PEM data in certificate input", "Cannot config TLS"},
      {File("cert.pem"), File("cert.pem"), File("cert.pem"), false, false, 0,
       "tls: failed to find any PEM data in key input", "Cannot config TLS"},
      {File("cert.pem"), File("key.pem"), File("noca.pem"), true, false, 0, "no such file or directory",
       "ERROR [NewTLSConfig TARN Cannot cannot read cert file- open " + File("noca.pem")},
  };
  for (const auto& c : cases) {
    // Declared outside the lambda because CaptureOutput returns the printed text, not the result
    // of the call.
    std::pair<streamutils::TlsSettings, core::Status> made;
    std::string out = CaptureOutput([&] { made = streamutils::NewTLSConfig(c.cert, c.key, c.ca); });
    SCOPED_TRACE(c.cert + " " + c.key + " " + c.ca);
    const auto& [tls, status] = made;
    EXPECT_TRUE(Contains(out, "INFO [NewTLSConfig TARN Generating TLS configurations]"));
    EXPECT_EQ(tls.has_client_certificate(), c.client_cert);
    EXPECT_EQ(tls.has_ca_pool(), c.ca_pool);
    EXPECT_EQ(tls.ca_certificates, c.ca_certificates);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.message();
    } else {
      EXPECT_FALSE(status.ok());
      EXPECT_TRUE(Contains(status.message(), c.error)) << status.message();
    }
    if (c.line.empty()) {
      EXPECT_FALSE(Contains(out, "ERROR")) << out;
    } else {
      EXPECT_TRUE(Contains(out, c.line)) << out;
    }
  }
}

// The settings shapes of the builder, by mechanism, ONPREM, credentials and
// enabletls, and the client properties they turn into.
TEST_F(TlsFiles, BuilderShapes) {
  struct Case {
    const char* mechanism;
    const char* onprem;
    const char* user;
    const char* password;
    int enabletls;
    // expected
    bool sasl_block;
    // Not the same as sasl_block: on-premises with credentials, user and password are filled in
    // while SASL stays off.
    bool sasl;
    const char* sasl_mechanism;
    bool tls;
    bool dial_timeout;
    int generating_lines;  // NewTLSConfig calls
    bool disabled_line;
    const char* protocol;
  };
  // In these rows SASL is on when ONPREM is not "1" and both user and password are given, and TLS
  // needs enabletls 1 on top of that. The protocol follows from the two: sasl_ssl for both,
  // sasl_plaintext for SASL alone, plaintext for neither. An unknown mechanism such as scram512
  // leaves SASL on with an empty name. A user without a password gets no "TLS DISABLED" line.
  constexpr Case cases[] = {
      {"PLAIN", "0", "u", "pw-1", 0, true, true, "PLAIN", false, true, 0, false, "sasl_plaintext"},
      {"SCRAM256", "0", "u", "pw-1", 1, true, true, "SCRAM-SHA-256", true, true, 1, false, "sasl_ssl"},
      {"SCRAM512", "0", "u", "pw-1", 1, true, true, "SCRAM-SHA-512", true, true, 1, false, "sasl_ssl"},
      {"scram512", "0", "u", "pw-1", 1, true, true, "", true, true, 1, false, "sasl_ssl"},
      {"SCRAM-SHA-256", "0", "u", "pw-1", 0, true, true, "", false, true, 0, false, "sasl_plaintext"},
      {"", "", "u", "pw-1", 0, true, true, "PLAIN", false, true, 0, false, "sasl_plaintext"},
      // On-premises with credentials: neither SASL nor TLS, even with enabletls 1.
      {"PLAIN", "1", "u", "pw-1", 1, true, false, "PLAIN", false, true, 1, false, "plaintext"},
      {"PLAIN", "1", "u", "pw-1", 0, true, false, "PLAIN", false, true, 0, false, "plaintext"},
      // Cloud without credentials: "TLS DISABLED" and nothing secure.
      {"PLAIN", "0", "", "", 1, true, false, "PLAIN", false, true, 1, true, "plaintext"},
      {"PLAIN", "0", "", "", 0, true, false, "PLAIN", false, true, 0, true, "plaintext"},
      {"PLAIN", "0", "u", "", 0, true, false, "PLAIN", false, true, 0, false, "plaintext"},
      // Neither credentialed nor cloud: bare settings; with TLS asked, a second
      // NewTLSConfig and no dial time-out.
      {"PLAIN", "1", "", "", 1, false, false, "", false, false, 2, false, "plaintext"},
      {"PLAIN", "1", "u", "", 0, false, false, "", false, true, 0, false, "plaintext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mechanism) + "/" + c.onprem + "/" + c.user + "/" + c.password + "/" +
                 std::to_string(c.enabletls));
    // SetUp ran once for the whole table, so the reset between rows has to happen here.
    streamutils::ResetStreamSettings();
    streamutils::UpdateStreamSettings([&](streamutils::StreamSettings& s) {
      s.SASLMECHANISM = c.mechanism;
      s.ONPREM = c.onprem;
      s.CLOUD_USERNAME = c.user;
      s.CLOUD_PASSWORD = c.password;
      s.SSL_CLIENT_CERT_FILE = File("cert.pem");
      s.SSL_CLIENT_KEY_FILE = File("key.pem");
      s.SSL_SERVER_CERT_FILE = File("cert.pem");
    });
    streamutils::KafkaConfig config;
    std::string out = CaptureOutput([&] { config = streamutils::getkafkasaslconfig(c.enabletls); });

    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.has_sasl_block, c.sasl_block);
    EXPECT_EQ(config.sasl_enable, c.sasl);
    EXPECT_EQ(config.sasl_mechanism, c.sasl_mechanism);
    // The rows with bare settings may still name a user, as the last one does, so the credentials
    // are compared just where the block exists.
    if (c.sasl_block) {
      EXPECT_EQ(config.sasl_user, c.user);
      EXPECT_EQ(config.sasl_password, c.password);
    }
    EXPECT_EQ(config.tls_enable, c.tls);
    // Loaded files do not mean that TLS is on: on-premises with enabletls 1 the value is present
    // while tls_enable is false.
    EXPECT_EQ(config.tls.has_value(), c.enabletls == 1);
    if (config.tls) {
      EXPECT_TRUE(config.tls->has_client_certificate());
    }
    EXPECT_EQ(config.dial_timeout.has_value(), c.dial_timeout);
    if (config.dial_timeout) {
      EXPECT_EQ(config.dial_timeout->count(), 30000);
    }
    EXPECT_EQ(CountOf(out, "NewTLSConfig TARN Generating TLS configurations"), c.generating_lines);
    EXPECT_EQ(Contains(out, "INFO [getkafkasaslconfig TLS DISABLED]"), c.disabled_line);
    // The password must stay out of the log; its text differs from the other settings, so a hit
    // points to it.
    EXPECT_FALSE(Contains(out, "pw-1"));

    // Empty mechanism and ONPREM are stored back.
    auto stored = streamutils::CurrentStreamSettings();
    EXPECT_EQ(stored.SASLMECHANISM, *c.mechanism ? c.mechanism : "PLAIN");
    EXPECT_EQ(stored.ONPREM, *c.onprem ? c.onprem : "0");

    // Reading a missing name with [] would add an empty entry, so absence is checked with count.
    // If a name came twice, the later value would win.
    std::map<std::string, std::string> props;
    for (const auto& [name, value] : streamutils::ClientProperties(config)) props[name] = value;
    EXPECT_EQ(props["security.protocol"], c.protocol);
    EXPECT_EQ(props["api.version.request"], "true");
    EXPECT_EQ(props["broker.version.fallback"], "1.0.0");
    EXPECT_EQ(props.count("socket.connection.setup.timeout.ms"), c.dial_timeout ? 1u : 0u);
    EXPECT_EQ(props.count("sasl.username"), c.sasl ? 1u : 0u);
    EXPECT_EQ(props.count("sasl.password"), c.sasl ? 1u : 0u);
    // With SASL on but no known mechanism, the property is left out instead of being passed on
    // empty.
    if (c.sasl && *c.sasl_mechanism) {
      EXPECT_EQ(props["sasl.mechanisms"], c.sasl_mechanism);
    } else {
      EXPECT_EQ(props.count("sasl.mechanisms"), 0u);
    }
    if (c.tls) {
      EXPECT_EQ(props["ssl.certificate.location"], File("cert.pem"));
      EXPECT_EQ(props["ssl.key.location"], File("key.pem"));
      EXPECT_EQ(props["ssl.ca.location"], File("cert.pem"));
    } else {
      EXPECT_EQ(props.count("ssl.certificate.location"), 0u);
      EXPECT_EQ(props.count("ssl.ca.location"), 0u);
    }
    // librdkafka accepts every property the value turns into.
    streamutils::ClientEvents events;
    // events is declared before conf and so destroyed after it, which keeps the pointer handed
    // over here valid for as long as conf exists.
    auto conf = streamutils::MakeClientConf(config, {"127.0.0.1:9092"}, &events);
    EXPECT_TRUE(conf.ok()) << conf.message();
  }
}

// A TLS request whose files do not load still gets settings (they fail when
// a client connects), with the TLS shape kept.
TEST_F(TlsFiles, BrokenTlsFilesStillBuildSettings) {
  // Cloud, both credentials and enabletls 1 would otherwise give SASL over TLS; the certificate
  // that does not exist is the one thing that breaks it.
  streamutils::UpdateStreamSettings([&](streamutils::StreamSettings& s) {
    s.SASLMECHANISM = "PLAIN";
    s.ONPREM = "0";
    s.CLOUD_USERNAME = "u";
    s.CLOUD_PASSWORD = "pw-2";
    s.SSL_CLIENT_CERT_FILE = File("missing.pem");
    s.SSL_CLIENT_KEY_FILE = File("key.pem");
    s.SSL_SERVER_CERT_FILE = File("cert.pem");
  });
  streamutils::KafkaConfig config;
  std::string out = CaptureOutput([&] { config = streamutils::getkafkasaslconfig(1); });
  EXPECT_TRUE(Contains(out, "ERROR [NewTLSConfig TARN Cannot config TLS - open"));
  // TLS stays requested although loading failed. Falling back to sasl_plaintext would send the
  // PLAIN password over an unencrypted connection.
  EXPECT_TRUE(config.tls_enable);
  EXPECT_TRUE(config.sasl_enable);
  // The value is present even after the failure, holding neither pair nor pool, so the optional
  // alone does not show that loading worked.
  ASSERT_TRUE(config.tls.has_value());
  EXPECT_FALSE(config.tls->has_client_certificate());
  EXPECT_FALSE(config.tls->has_ca_pool());
  std::map<std::string, std::string> props;
  for (const auto& [name, value] : streamutils::ClientProperties(config)) props[name] = value;
  EXPECT_EQ(props["security.protocol"], "sasl_ssl");
  // The path of a certificate that did not load is not passed on, while the protocol above still
  // demands TLS.
  EXPECT_EQ(props.count("ssl.certificate.location"), 0u);
}

}  // namespace
