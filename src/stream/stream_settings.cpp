/*
 * Keeps the process-wide stream settings behind one mutex and fills them from a settings file and
 * from moray.db. ReadStreamSettings decodes the path, stores the SASL values, the producer
 * settings and the log settings, and returns the cluster to use; LoadSecurityValues adds the
 * certificate and login values for TLS. File and database reads run before the lock is taken, and
 * only the finished values are stored under it. Each step takes the lock for itself, so it covers
 * a single store, not a whole request.
 */
#include "stream/stream_settings.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/console.h"
#include "core/files.h"
#include "core/settings.h"
#include "db/tarndb.h"
#include "stream/markup.h"

namespace streamutils {
namespace {

std::mutex settings_mutex;
// The function-local static is built on the first call, so it is ready even during static
// initialisation. Callers must hold settings_mutex while they use the reference.
StreamSettings& Settings() {
  static StreamSettings settings;
  return settings;
}

// A named value of moray.db; a failed read counts as empty (Opendb has printed why).
std::string ReadNamedValue(const std::string& dbfile, const std::string& name) {
  auto value = tarndb::Opendb(dbfile, name, tarndb::kReadNamedValue, "");
  return value.ok() ? *value : std::string();
}

}  // namespace

StreamSettings CurrentStreamSettings() {
  std::lock_guard<std::mutex> lock(settings_mutex);
  return Settings();
}

void UpdateStreamSettings(const std::function<void(StreamSettings&)>& change) {
  std::lock_guard<std::mutex> lock(settings_mutex);
  // The lock is held while change runs: calling CurrentStreamSettings or UpdateStreamSettings from
  // it would lock the same std::mutex twice on one thread, which is undefined and typically a
  // deadlock.
  change(Settings());
}

void ResetStreamSettings() {
  std::lock_guard<std::mutex> lock(settings_mutex);
  Settings() = StreamSettings{};
}

std::string SettingsFileValue(const std::string& key, const std::string& settingsfile) {
  auto text = core::ReadFileAtMost(settingsfile, core::kMaxSettingsFileBytes);
  core::Result<std::map<std::string, std::string>> values =
      text.ok() ? settings::ParseSettings(*text) : core::Result<std::map<std::string, std::string>>(text.status());
  console::InfoShort("GoDotEnvVariable");
  if (!values.ok()) {
    console::ErrorShort("GoDotEnvVariable - " + values.message());
    return "ERROR";
  }
  auto found = values->find(key);
  // A key found with an empty value returns empty here; only an absent key falls through to the
  // environment.
  if (found != values->end()) return found->second;
  const char* inherited = std::getenv(key.c_str());
  // getenv gives null for an unset variable, and building a std::string from null is undefined.
  return inherited ? inherited : "";
}

std::string DecodeSettingsPath(const std::string& morayconfigfile) { return UnescapeMarkup(morayconfigfile); }

core::Status CheckSettingsFile(const std::string& settingsfile, const std::string& endpoint) {
  auto text = core::ReadFile(settingsfile);
  core::Status readable = text.ok() ? settings::ParseSettings(*text).status() : text.status();
  if (readable.ok()) return readable;
  const core::Status refused = core::Error("cannot read the settings file: " + readable.message());
  console::Error(endpoint + " " + refused.message());
  return refused;
}

void ReadSaslSettings(const std::string& settingsfile) {
  std::string mechanism = SettingsFileValue("SASLMECHANISM", settingsfile);
  std::string onprem = SettingsFileValue("ONPREM", settingsfile);
  UpdateStreamSettings([&](StreamSettings& s) {
    s.SASLMECHANISM = mechanism;
    s.ONPREM = onprem;
  });
}

void BuildMainProducerConfig(int enabletls) {
  KafkaConfig config = getkafkasaslconfig(enabletls);
  UpdateStreamSettings([&](StreamSettings& s) { s.Mainproducerconfig = std::move(config); });
}

LogSettings ReadLogSettings(const std::string& settingsfile) {
  LogSettings values;
  values.LOGSTREAMTOPIC = SettingsFileValue("LOGSTREAMTOPIC", settingsfile);
  values.KAFKA_CONNECT_BOOTSTRAP_SERVERS =
      SettingsFileValue("KAFKA_CONNECT_BOOTSTRAP_SERVERS", settingsfile);
  return values;
}

void StoreLogSettings(const LogSettings& values) {
  UpdateStreamSettings([&](StreamSettings& s) {
    s.LOGSTREAMTOPIC = values.LOGSTREAMTOPIC;
    s.KAFKA_CONNECT_BOOTSTRAP_SERVERS = values.KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  });
}

std::string ClusterFor(const std::string& brokerhost, int64_t brokerport,
                       const std::string& servers_from_file) {
  // Without a host the port is ignored as well; "broker1" with 9092 gives "broker1:9092".
  if (brokerhost.empty()) return servers_from_file;
  return brokerhost + ":" + std::to_string(brokerport);
}

StreamRequest ReadStreamSettings(const std::string& morayconfigfile, int enabletls,
                                 const std::string& brokerhost, int64_t brokerport) {
  StreamRequest request;
  request.settingsfile = DecodeSettingsPath(morayconfigfile);
  ReadSaslSettings(request.settingsfile);
  BuildMainProducerConfig(enabletls);
  LogSettings log = ReadLogSettings(request.settingsfile);
  StoreLogSettings(log);
  // The cluster comes from the values this request has just read, not from the shared settings,
  // which another request may have replaced since.
  request.cluster = ClusterFor(brokerhost, brokerport, log.KAFKA_CONNECT_BOOTSTRAP_SERVERS);
  return request;
}

std::string MorayDbPath(const std::string& settingsfile) {
  // "/opt/a/tarn.env" gives "/opt/a/moray.db"; a bare file name has no parent path and gives
  // "moray.db" in the working directory.
  return (std::filesystem::path(settingsfile).parent_path() / "moray.db").string();
}

core::Status LoadSecurityValues(const std::string& settingsfile, int enabletls, const std::string& endpoint) {
  if (enabletls != 1) return core::Status::Ok();
  const std::string dbfile = MorayDbPath(settingsfile);
  // An empty certificate path marks the values as not loaded yet. Once it is set, later calls skip
  // the database; while it stays empty, each call reads all five values again.
  if (CurrentStreamSettings().SSL_CLIENT_CERT_FILE.empty()) {
    // Read outside the lock: the database call may wait for its file lock.
    std::string cert = ReadNamedValue(dbfile, "SSL_CLIENT_CERT_FILE");
    std::string key = ReadNamedValue(dbfile, "SSL_CLIENT_KEY_FILE");
    std::string ca = ReadNamedValue(dbfile, "SSL_SERVER_CERT_FILE");
    std::string user = ReadNamedValue(dbfile, "CLOUD_USERNAME");
    std::string password = ReadNamedValue(dbfile, "CLOUD_PASSWORD");
    UpdateStreamSettings([&](StreamSettings& s) {
      s.SSL_CLIENT_CERT_FILE = cert;
      s.SSL_CLIENT_KEY_FILE = key;
      s.SSL_SERVER_CERT_FILE = ca;
      s.CLOUD_USERNAME = user;
      s.CLOUD_PASSWORD = password;
    });
  }
  StreamSettings current = CurrentStreamSettings();
  // Tested on a fresh copy, so the values stored just above count. The two login values are not
  // part of this test.
  if (current.SSL_CLIENT_CERT_FILE.empty() || current.SSL_CLIENT_KEY_FILE.empty() ||
      current.SSL_SERVER_CERT_FILE.empty()) {
    console::Error(endpoint + " Invalid certificates");
    return core::Error("TARN Invalid certificates.");
  }
  console::RequestInfo(endpoint + " TARN SSL/TLS enabled");
  return core::Status::Ok();
}

}  // namespace streamutils
