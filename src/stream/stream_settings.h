// The process-wide stream settings: what the stream requests read from the
// MORAY settings file and from moray.db beside it, plus the client settings of
// the stream log. One record under one lock; readers take a consistent copy.
// The functions below are the reading steps a stream request goes through, in
// the order the endpoints call them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/status.h"
#include "stream/kafka_config.h"

namespace streamutils {

struct StreamSettings {
  std::string SASLMECHANISM;   // "PLAIN", "SCRAM256" or "SCRAM512"
  std::string ONPREM;          // "0": cloud cluster; anything else: on-premises
  std::string LOGSTREAMTOPIC;  // empty: no stream log
  std::string KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  // From moray.db.
  std::string SSL_CLIENT_CERT_FILE;
  std::string SSL_CLIENT_KEY_FILE;
  std::string SSL_SERVER_CERT_FILE;
  std::string CLOUD_USERNAME;
  std::string CLOUD_PASSWORD;  // a secret: never printed or logged
  // Client settings of the stream log, rebuilt by each stream request.
  KafkaConfig Mainproducerconfig;
};

// A consistent copy of the current settings.
StreamSettings CurrentStreamSettings();
// Runs change on the settings under the lock (keep it short: no I/O inside).
void UpdateStreamSettings(const std::function<void(StreamSettings&)>& change);
// Back to the empty start state (for tests).
void ResetStreamSettings();

// One value of a MORAY settings file: the file's own value when it has the
// key, else the process environment's (empty when unset). Prints
// "INFO [GoDotEnvVariable]"; an unreadable or malformed file prints
// "ERROR [GoDotEnvVariable - <error>]" and gives "ERROR". Unlike the start-up
// reader of tarn.env it loads nothing into the environment, so every request
// gets the values of the file it names, not those of the first file read.
std::string SettingsFileValue(const std::string& key, const std::string& settingsfile);

// Step 1: the settings-file path with markup character references decoded.
std::string DecodeSettingsPath(const std::string& morayconfigfile);
// Before step 2: the settings file must be readable and well formed. Every
// value of a file that is not reads as "ERROR", so a request would go on to
// reach the cluster "ERROR" (and log to a topic of that name); it ends
// instead with "cannot read the settings file: <reason>", printed as the ERROR
// line "<endpoint> <reason>" and answered as settingsfile error JSON.
core::Status CheckSettingsFile(const std::string& settingsfile, const std::string& endpoint);
// Step 2: SASLMECHANISM and ONPREM from the settings file.
void ReadSaslSettings(const std::string& settingsfile);
// Step 3: Mainproducerconfig from getkafkasaslconfig(enabletls).
void BuildMainProducerConfig(int enabletls);

// Step 4, split in reading and storing because one endpoint stores the values
// only when it uses the file's cluster.
struct LogSettings {
  std::string LOGSTREAMTOPIC;
  std::string KAFKA_CONNECT_BOOTSTRAP_SERVERS;
};
LogSettings ReadLogSettings(const std::string& settingsfile);
void StoreLogSettings(const LogSettings& values);

// Step 5: "brokerhost:brokerport" when brokerhost is given, else the file's list.
std::string ClusterFor(const std::string& brokerhost, int64_t brokerport,
                       const std::string& servers_from_file);

// Steps 1 to 5 in order, storing everything read.
struct StreamRequest {
  std::string settingsfile;  // decoded path of the MORAY settings file
  std::string cluster;       // comma-separated broker list to use
};
StreamRequest ReadStreamSettings(const std::string& morayconfigfile, int enabletls,
                                 const std::string& brokerhost, int64_t brokerport);

// Step 6: moray.db in the folder of the settings file.
std::string MorayDbPath(const std::string& settingsfile);

// Steps 7 and 8. With enabletls 1 the five security values are read from
// moray.db while SSL_CLIENT_CERT_FILE is still empty; a missing file path is
// the certificate error: the ERROR line "<endpoint> Invalid certificates" is
// printed and an error returned, and the endpoint answers
// kInvalidCertificatesAnswer. Otherwise "<endpoint> TARN SSL/TLS enabled" is a
// debug line. With any other enabletls nothing happens.
core::Status LoadSecurityValues(const std::string& settingsfile, int enabletls, const std::string& endpoint);
inline constexpr char kInvalidCertificatesAnswer[] = "{\"ERROR\":\"TARN Invalid certificates.\"}";

}  // namespace streamutils
