// Kafka client settings as a plain value. The stream code decides what a
// client should do here (protocol, time-outs, SASL, TLS, producer options);
// ClientProperties turns the value into librdkafka configuration properties
// when a client is made. Keeping the value separate lets callers and tests
// inspect exactly what a request asked for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace streamutils {

// TLS material checked by NewTLSConfig. Paths are set only for what loaded.
struct TlsSettings {
  std::string client_cert_file;  // client certificate (PEM), when the pair loaded
  std::string client_key_file;   // its private key (PEM), when the pair loaded
  std::string ca_file;           // trusted roots (PEM), when the CA file was read
  int ca_certificates = 0;       // certificates found in the CA file

  bool has_client_certificate() const { return !client_cert_file.empty(); }
  bool has_ca_pool() const { return !ca_file.empty(); }
};

struct KafkaConfig {
  // Protocol version the client speaks; librdkafka negotiates versions with
  // the broker and falls back to this one when the broker cannot tell.
  std::string version;
  // Connection set-up time-out; unset keeps the client's default.
  std::optional<std::chrono::milliseconds> dial_timeout;

  // The SASL block. sasl_mechanism empty leaves the client's default.
  bool has_sasl_block = false;
  bool sasl_enable = false;
  std::string sasl_user;
  std::string sasl_password;  // a secret: never printed or logged
  std::string sasl_mechanism;

  bool tls_enable = false;
  std::optional<TlsSettings> tls;

  // Options set by the factories (getClient, InitKafkaEventClient).
  bool consumer_return_errors = false;
  std::optional<bool> tcp_keepalive;  // unset keeps the client's default
  bool producer_return_successes = false;
  std::optional<int> producer_max_message_bytes;  // unset keeps the client's default
};

// The mechanism name for a SASLMECHANISM setting; the comparison is exact, and
// any other text gives empty (the client's default).
std::string SaslMechanismFor(const std::string& saslmechanism);

// librdkafka properties for config, in a stable order. sasl.password appears
// among them: never print the list.
std::vector<std::pair<std::string, std::string>> ClientProperties(const KafkaConfig& config);

// Loads and checks the client certificate and key pair and the CA file.
// Prints "NewTLSConfig TARN Generating TLS configurations" and, on failure, the
// matching ERROR line; returns what loaded together with the error.
std::pair<TlsSettings, core::Status> NewTLSConfig(const std::string& clientCertFile,
                                                  const std::string& clientKeyFile,
                                                  const std::string& caCertFile);

// Builds client settings from the current stream settings; enabletls 1 asks
// for TLS. Stores "PLAIN" / "0" back when SASLMECHANISM / ONPREM are empty.
KafkaConfig getkafkasaslconfig(int enabletls);

}  // namespace streamutils
