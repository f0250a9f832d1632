/*
 * Exercises how a settings file becomes the process-wide stream settings and how the cluster
 * address of a request is chosen. Most tests write a small env file, and some a moray.db beside
 * it, into a temporary folder, call the reader or the security loader, and then look at the
 * returned request or status, the shared settings and the captured log lines. The settings outlive
 * a single call, so the fixture clears them around each test and the thread test resets them
 * itself. The opening tests cover the helpers that need no files: decoding of character
 * references, the database path and the cluster choice.
 */
#include "stream/stream_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "moray_db_writer.h"
#include "stream/markup.h"
#include "stream_test_util.h"
#include "support/temp_dir.h"

namespace {

using streamtest::CaptureOutput;
using streamtest::Contains;
using streamutils::CurrentStreamSettings;

// The reader accepts settings file paths in escaped form, so this decoding decides which file it
// opens. Text that is no valid reference, such as a lone ampersand, must come back unchanged.
TEST(Markup, DecodesCharacterReferences) {
  struct Case {
    const char* in;
    const char* out;
  };
  constexpr Case cases[] = {
      {"/data/moray.env", "/data/moray.env"},
      {"/data/a&amp;b/moray.env", "/data/a&b/moray.env"},
      {"&lt;x&gt; &quot;y&quot; &apos;z&#39;", "<x> \"y\" 'z'"},
      {"&#38;&#x26;&#X26;", "&&&"},
      {"a&ampb", "a&b"},                       // legacy form without ";"
      {"&#233;t&#xE9;", "\xC3\xA9t\xC3\xA9"},  // UTF-8 of U+00E9
      {"&#0;", "\xEF\xBF\xBD"},                // replacement character
      {"&#128;", "\xE2\x82\xAC"},              // Windows-1252 euro sign
      {"&nope; & &#; &#x;", "&nope; & &#; &#x;"},
      {"&apos", "&apos"},  // needs its ";"
  };
  for (const auto& c : cases) EXPECT_EQ(streamutils::UnescapeMarkup(c.in), c.out) << c.in;
}

TEST(StreamSettingsPaths, MorayDbBesideTheSettingsFile) {
  // The database path keeps the folder and swaps the file name; a bare file name has no folder, so
  // the result is a bare name too.
  EXPECT_EQ(streamutils::MorayDbPath("/etc/moray/moray.env"), "/etc/moray/moray.db");
  EXPECT_EQ(streamutils::MorayDbPath("moray.env"), "moray.db");
  // With an empty host and port 0 the whole server list is used as it stands; a given host and
  // port replace it.
  EXPECT_EQ(streamutils::ClusterFor("", 0, "k1:9092,k2:9092"), "k1:9092,k2:9092");
  EXPECT_EQ(streamutils::ClusterFor("broker", 9093, "k1:9092"), "broker:9093");
}

// Each test gets a new fixture object and with it a new dir_, but the stream settings belong to
// the process, which is why the base class has to clear them.
class ReadStreamSettingsTest : public streamtest::StreamSettingsTest {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(ReadStreamSettingsTest, ReadsTheSettingsFileInOrder) {
  const std::string file = dir_.File("a&b/moray.env");
  testsupport::WriteText(file,
                         "SASLMECHANISM=SCRAM512\nONPREM=1\nLOGSTREAMTOPIC=tarnlog\n"
                         "KAFKA_CONNECT_BOOTSTRAP_SERVERS=k1:9092,k2:9092\n");
  // The real folder name holds an ampersand, so the read succeeds only if the escaped path is
  // decoded before the file is opened. The request then carries the decoded path.
  std::string escaped = dir_.File("a&amp;b/moray.env");
  streamutils::StreamRequest request;
  std::string out = CaptureOutput([&] { request = streamutils::ReadStreamSettings(escaped, 0, "", 0); });
  EXPECT_EQ(request.settingsfile, file);
  EXPECT_EQ(request.cluster, "k1:9092,k2:9092");
  auto settings = CurrentStreamSettings();
  EXPECT_EQ(settings.SASLMECHANISM, "SCRAM512");
  EXPECT_EQ(settings.ONPREM, "1");
  EXPECT_EQ(settings.LOGSTREAMTOPIC, "tarnlog");
  EXPECT_EQ(settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS, "k1:9092,k2:9092");
  // No line of the file sets a version; the producer config is filled in during the read.
  EXPECT_EQ(settings.Mainproducerconfig.version, "1.0.0");
  EXPECT_FALSE(settings.Mainproducerconfig.sasl_enable);  // on-premises
  EXPECT_TRUE(Contains(out, "INFO [GoDotEnvVariable]"));

  // A given broker host wins over the file's list, which is still stored.
  request = streamutils::ReadStreamSettings(escaped, 0, "localhost", 9094);
  EXPECT_EQ(request.cluster, "localhost:9094");
  EXPECT_EQ(CurrentStreamSettings().KAFKA_CONNECT_BOOTSTRAP_SERVERS, "k1:9092,k2:9092");
}

TEST_F(ReadStreamSettingsTest, MissingMechanismBecomesPlain) {
  const std::string file = dir_.File("moray.env");
  testsupport::WriteText(file, "KAFKA_CONNECT_BOOTSTRAP_SERVERS=k:1\n");
  CaptureOutput([&] { streamutils::ReadStreamSettings(file, 0, "", 0); });
  auto settings = CurrentStreamSettings();
  // Two of the missing keys get a default, PLAIN and 0, while a missing log topic stays empty. The
  // fixture has unset these keys in the environment, which could otherwise supply them.
  EXPECT_EQ(settings.SASLMECHANISM, "PLAIN");
  EXPECT_EQ(settings.ONPREM, "0");
  EXPECT_EQ(settings.LOGSTREAMTOPIC, "");
}

TEST_F(ReadStreamSettingsTest, UnreadableFileGivesTheReadersErrorText) {
  std::string out;
  streamutils::StreamRequest request;
  out = CaptureOutput([&] { request = streamutils::ReadStreamSettings(dir_.File("missing.env"), 0, "", 0); });
  // Failure shows in the values themselves: the call still returns a request, with the text ERROR
  // as its cluster, so a check for an empty string does not notice it.
  EXPECT_EQ(request.cluster, "ERROR");
  EXPECT_EQ(CurrentStreamSettings().SASLMECHANISM, "ERROR");
  EXPECT_TRUE(Contains(out, "ERROR [GoDotEnvVariable - open "));
}

// Every request gets the values of the settings file it names, not those of
// the first file the process happened to read.
TEST_F(ReadStreamSettingsTest, EachRequestReadsTheFileItNames) {
  const std::string first = dir_.File("one/moray.env");
  const std::string second = dir_.File("two/moray.env");
  testsupport::WriteText(first,
                         "SASLMECHANISM=SCRAM256\nONPREM=1\nLOGSTREAMTOPIC=log1\n"
                         "KAFKA_CONNECT_BOOTSTRAP_SERVERS=a:1\n");
  testsupport::WriteText(second,
                         "SASLMECHANISM=SCRAM512\nONPREM=2\nLOGSTREAMTOPIC=log2\n"
                         "KAFKA_CONNECT_BOOTSTRAP_SERVERS=b:2,c:3\n");
  // Pairs a settings file with the values expected from it. The pointer refers to the local path
  // strings above, which must outlive the table.
  struct Expected {
    const std::string* file;
    const char* mechanism;
    const char* onprem;
    const char* logtopic;
    const char* servers;
  };
  // The order first, second, first matters: the second read must replace the old values, and the
  // third must bring them back with nothing left over from the second file.
  const Expected reads[] = {{&first, "SCRAM256", "1", "log1", "a:1"},
                            {&second, "SCRAM512", "2", "log2", "b:2,c:3"},
                            {&first, "SCRAM256", "1", "log1", "a:1"}};
  for (const auto& expected : reads) {
    streamutils::StreamRequest request;
    CaptureOutput([&] { request = streamutils::ReadStreamSettings(*expected.file, 0, "", 0); });
    auto settings = CurrentStreamSettings();
    EXPECT_EQ(request.cluster, expected.servers) << *expected.file;
    EXPECT_EQ(settings.SASLMECHANISM, expected.mechanism) << *expected.file;
    EXPECT_EQ(settings.ONPREM, expected.onprem) << *expected.file;
    EXPECT_EQ(settings.LOGSTREAMTOPIC, expected.logtopic) << *expected.file;
    EXPECT_EQ(settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS, expected.servers) << *expected.file;
  }
  // Reading leaves the process environment as it was.
  EXPECT_EQ(std::getenv("SASLMECHANISM"), nullptr);
  // Missing keys fall back to the environment, so values left there by one file would leak into
  // the reading of the next.
  EXPECT_EQ(std::getenv("KAFKA_CONNECT_BOOTSTRAP_SERVERS"), nullptr);
}

TEST_F(ReadStreamSettingsTest, FileValueFirstThenTheEnvironment) {
  const std::string file = dir_.File("moray.env");
  testsupport::WriteText(file, "LOGSTREAMTOPIC=fromfile\nEMPTYKEY=\n");
  // LOGSTREAMTOPIC is in both places, KAFKA_CONNECT_BOOTSTRAP_SERVERS just in the environment and
  // SASLMECHANISM in neither, which gives fromfile, env:9092 and an empty string below.
  setenv("LOGSTREAMTOPIC", "fromenv", 1);
  setenv("KAFKA_CONNECT_BOOTSTRAP_SERVERS", "env:9092", 1);
  setenv("EMPTYKEY", "fromenv", 1);
  CaptureOutput([&] {
    EXPECT_EQ(streamutils::SettingsFileValue("LOGSTREAMTOPIC", file), "fromfile");
    EXPECT_EQ(streamutils::SettingsFileValue("KAFKA_CONNECT_BOOTSTRAP_SERVERS", file), "env:9092");
    EXPECT_EQ(streamutils::SettingsFileValue("EMPTYKEY", file), "");  // present in the file, though empty
    EXPECT_EQ(streamutils::SettingsFileValue("SASLMECHANISM", file), "");
  });
  // The fixture does not clear this key, so the test has to remove it itself.
  unsetenv("EMPTYKEY");
  // LOGSTREAMTOPIC is still set in the environment here, so the ERROR result shows that an
  // unreadable file does not lead to the fallback.
  std::string out = CaptureOutput(
      [&] { EXPECT_EQ(streamutils::SettingsFileValue("LOGSTREAMTOPIC", dir_.File("missing.env")), "ERROR"); });
  EXPECT_TRUE(Contains(out, "ERROR [GoDotEnvVariable - open " + dir_.File("missing.env") +
                                ": no such file or directory]"))
      << out;
}

TEST_F(ReadStreamSettingsTest, SecurityValuesComeFromMorayDbOnce) {
  const std::string file = dir_.File("moray.env");
  testsupport::WriteText(file, "ONPREM=0\n");
  // The loader is given just the settings file's path, so the database has to lie in the same
  // folder under the name moray.db.
  ASSERT_EQ(streamtest::WriteMorayDb(dir_.File("moray.db"), {{"SSL_CLIENT_CERT_FILE", "/c/cert.pem"},
                                                             {"SSL_CLIENT_KEY_FILE", "/c/key.pem"},
                                                             {"SSL_SERVER_CERT_FILE", "/c/ca.pem"},
                                                             {"CLOUD_USERNAME", "user"},
                                                             {"CLOUD_PASSWORD", "s3cret-pw"}}),
            "");
  core::Status status;
  std::string out =
      CaptureOutput([&] { status = streamutils::LoadSecurityValues(file, 1, "moraytraining"); });
  ASSERT_TRUE(status.ok()) << status.message();
  auto settings = CurrentStreamSettings();
  EXPECT_EQ(settings.SSL_CLIENT_CERT_FILE, "/c/cert.pem");
  EXPECT_EQ(settings.SSL_CLIENT_KEY_FILE, "/c/key.pem");
  EXPECT_EQ(settings.SSL_SERVER_CERT_FILE, "/c/ca.pem");
  EXPECT_EQ(settings.CLOUD_USERNAME, "user");
  EXPECT_EQ(settings.CLOUD_PASSWORD, "s3cret-pw");
  EXPECT_TRUE(Contains(out, "INFO [moraytraining TARN SSL/TLS enabled]"));
  // The password is stored in the settings but must not show up in the log output.
  EXPECT_FALSE(Contains(out, "s3cret-pw"));

  // Later requests keep the values even when the database changes.
  ASSERT_EQ(streamtest::WriteMorayDb(dir_.File("moray.db"), {{"SSL_CLIENT_CERT_FILE", "/other.pem"}}), "");
  // A failed ASSERT inside the lambda leaves just the lambda, so the capture still ends properly
  // and the check after it still runs.
  CaptureOutput([&] { ASSERT_TRUE(streamutils::LoadSecurityValues(file, 1, "moraytraining").ok()); });
  EXPECT_EQ(CurrentStreamSettings().SSL_CLIENT_CERT_FILE, "/c/cert.pem");
}

TEST_F(ReadStreamSettingsTest, WithoutTlsNothingIsRead) {
  const std::string file = dir_.File("moray.env");
  testsupport::WriteText(file, "ONPREM=0\n");
  ASSERT_EQ(streamtest::WriteMorayDb(dir_.File("moray.db"), {{"SSL_CLIENT_CERT_FILE", "/c/cert.pem"}}), "");
  // With 0 as the second argument the load succeeds and logs nothing, and the cert path waiting in
  // the database is not picked up.
  std::string out = CaptureOutput([&] { EXPECT_TRUE(streamutils::LoadSecurityValues(file, 0, "x").ok()); });
  EXPECT_EQ(CurrentStreamSettings().SSL_CLIENT_CERT_FILE, "");
  EXPECT_EQ(out, "");
}

TEST_F(ReadStreamSettingsTest, MissingCertificatePathIsTheCertificateError) {
  const std::string file = dir_.File("moray.env");
  testsupport::WriteText(file, "ONPREM=0\n");
  // The key path is missing; the cert path is read and kept.
  ASSERT_EQ(streamtest::WriteMorayDb(dir_.File("moray.db"), {{"SSL_CLIENT_CERT_FILE", "/c/cert.pem"},
                                                             {"SSL_SERVER_CERT_FILE", "/c/ca.pem"}}),
            "");
  core::Status status;
  std::string out =
      CaptureOutput([&] { status = streamutils::LoadSecurityValues(file, 1, "morayanomalytraintarn"); });
  // One missing path is enough to fail the whole load, though the other two are there.
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(Contains(out, "ERROR [morayanomalytraintarn Invalid certificates]"));
  // The answer is a fixed text without the caller's name, unlike the log line, which starts with
  // it.
  EXPECT_EQ(std::string(streamutils::kInvalidCertificatesAnswer),
            "{\"ERROR\":\"TARN Invalid certificates.\"}");
  EXPECT_EQ(CurrentStreamSettings().SSL_CLIENT_CERT_FILE, "/c/cert.pem");

  // No database beside the settings file: every value stays empty.
  Clear();
  // Without the Clear above, the cert path kept from the first half would still be in the shared
  // settings.
  const std::string lonely = dir_.File("elsewhere/moray.env");
  testsupport::WriteText(lonely, "ONPREM=0\n");
  out = CaptureOutput([&] { status = streamutils::LoadSecurityValues(lonely, 1, "moraytraining"); });
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(Contains(out, "ERROR [moraytraining Invalid certificates]"));
}

// Readers always see one request's values, never a mix of two.
TEST(StreamSettingsRecord, ReadersGetConsistentCopies) {
  // The five compared fields must be equal before the first write as well, or an early read would
  // count as mixed.
  streamutils::ResetStreamSettings();
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) {
        // The writers' ranges do not overlap: writer 0 stores 0 to 1999 and writer 1 stores 100000
        // to 101999. Each value is therefore written by one update only, and fields that differ
        // prove a mixed copy.
        std::string v = std::to_string(w * 100000 + i);
        // All five fields change within one callback. With a separate update per field, a reader
        // could copy the settings halfway, for example with SASLMECHANISM at 7 and ONPREM still at
        // 6.
        streamutils::UpdateStreamSettings([&](streamutils::StreamSettings& s) {
          s.SASLMECHANISM = v;
          s.ONPREM = v;
          s.LOGSTREAMTOPIC = v;
          s.KAFKA_CONNECT_BOOTSTRAP_SERVERS = v;
          s.CLOUD_USERNAME = v;
        });
      }
    });
  }
  threads.emplace_back([&] {
    while (!done) {
      auto s = CurrentStreamSettings();
      // The comparisons form a chain through all five fields, so a single field from another
      // update is enough to count.
      if (s.SASLMECHANISM != s.ONPREM || s.ONPREM != s.LOGSTREAMTOPIC ||
          s.LOGSTREAMTOPIC != s.KAFKA_CONNECT_BOOTSTRAP_SERVERS || s.CLOUD_USERNAME != s.ONPREM)
        ++mixed;
    }
  });
  // The writers are joined first, while the reader keeps checking. It loops until done is set, so
  // joining it before that would wait forever.
  threads[0].join();
  threads[1].join();
  done = true;
  threads[2].join();
  EXPECT_EQ(mixed.load(), 0);
  streamutils::ResetStreamSettings();
}

}  // namespace
