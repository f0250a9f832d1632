/*
 * Turns the stream settings into a KafkaConfig value, and that value into librdkafka property
 * pairs. getkafkasaslconfig takes one snapshot of the settings, derives the SASL and TLS switches
 * from it and has NewTLSConfig check the PEM files with OpenSSL. ClientProperties works later from
 * the value alone, without looking at the settings again. The value carries file paths, not parsed
 * certificates, so what OpenSSL loads here is freed as soon as the check ends.
 */
#include "stream/kafka_config.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "core/console.h"
#include "core/files.h"
#include "stream/stream_settings.h"

namespace streamutils {
namespace {

// Reaches librdkafka as the text "30000", because ClientProperties writes the plain millisecond
// count.
constexpr std::chrono::milliseconds kDialTimeout{30000};
constexpr char kProtocolVersion[] = "1.0.0";

// These deleters tie OpenSSL objects to unique_ptr, so each early return below frees what was
// parsed. A null pointer from a failed parse never reaches them.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The BIO reads straight from the string's buffer without copying it, so bytes must stay alive and
// unchanged for as long as the BIO is used.
BioPtr MemoryBio(const std::string& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Never ask for a pass phrase on the terminal: an encrypted key simply fails.
int NoPassphrase(char*, int, int, void*) { return -1; }

// Counts the PEM certificates in bytes.
int CountCertificates(const std::string& bytes) {
  BioPtr bio = MemoryBio(bytes);
  // The loop ends at the first read that yields no certificate, be it the end of the data or a
  // block that does not decode; certificates after such a block are not counted.
  int count = 0;
  while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr)}) ++count;
  // Even a normal end of input leaves an error in OpenSSL's per-thread queue; left there, it could
  // be mistaken for the failure of a later OpenSSL call.
  ERR_clear_error();
  return count;
}

// Checks that the two files hold a certificate and the private key that
// belongs to it.
core::Status LoadKeyPair(const std::string& cert_file, const std::string& key_file) {
  auto cert_bytes = core::ReadFileAtMost(cert_file, core::kMaxSettingsFileBytes);
  if (!cert_bytes.ok()) return cert_bytes.status();
  auto key_bytes = core::ReadFileAtMost(key_file, core::kMaxSettingsFileBytes);
  if (!key_bytes.ok()) return key_bytes.status();

  BioPtr cert_bio = MemoryBio(*cert_bytes);
  // Only the first certificate in the file is read, so that is the one the key must match.
  X509Ptr cert{PEM_read_bio_X509(cert_bio.get(), nullptr, NoPassphrase, nullptr)};
  if (!cert) {
    ERR_clear_error();
    return core::Error("tls: failed to find any PEM data in certificate input");
  }
  BioPtr key_bio = MemoryBio(*key_bytes);
  KeyPtr key{PEM_read_bio_PrivateKey(key_bio.get(), nullptr, NoPassphrase, nullptr)};
  // An encrypted key also ends here, since NoPassphrase makes its decryption fail.
  if (!key) {
    ERR_clear_error();
    return core::Error("tls: failed to find any PEM data in key input");
  }
  // Compares the public halves only; expiry dates and the issuing chain are not examined.
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    return core::Error("tls: private key does not match public key");
  }
  return core::Status::Ok();
}

// Maps the two switches to one protocol name. Values from getkafkasaslconfig never give "ssl",
// because there tls_enable is true only when sasl_enable is too.
std::string SecurityProtocol(const KafkaConfig& config) {
  if (config.sasl_enable && config.tls_enable) return "sasl_ssl";
  if (config.sasl_enable) return "sasl_plaintext";
  if (config.tls_enable) return "ssl";
  return "plaintext";
}

}  // namespace

std::string SaslMechanismFor(const std::string& saslmechanism) {
  // The setting's spelling differs from the mechanism's: "SCRAM512" is recognised, while
  // "SCRAM-SHA-512" gives empty and ClientProperties then leaves out sasl.mechanisms.
  if (saslmechanism == "PLAIN") return "PLAIN";
  if (saslmechanism == "SCRAM512") return "SCRAM-SHA-512";
  if (saslmechanism == "SCRAM256") return "SCRAM-SHA-256";
  return "";
}

std::vector<std::pair<std::string, std::string>> ClientProperties(const KafkaConfig& config) {
  std::vector<std::pair<std::string, std::string>> props;
  // librdkafka cannot pin a protocol version: it asks the broker which
  // versions it speaks and uses the fallback only when the broker cannot say.
  props.emplace_back("api.version.request", "true");
  if (!config.version.empty()) props.emplace_back("broker.version.fallback", config.version);
  if (config.dial_timeout)
    props.emplace_back("socket.connection.setup.timeout.ms", std::to_string(config.dial_timeout->count()));
  // Tests whether the option was set, not whether it is true: an explicit false still emits
  // "false", while an unset one emits nothing.
  if (config.tcp_keepalive)
    props.emplace_back("socket.keepalive.enable", *config.tcp_keepalive ? "true" : "false");
  props.emplace_back("security.protocol", SecurityProtocol(config));
  if (config.sasl_enable) {
    if (!config.sasl_mechanism.empty()) props.emplace_back("sasl.mechanisms", config.sasl_mechanism);
    props.emplace_back("sasl.username", config.sasl_user);
    props.emplace_back("sasl.password", config.sasl_password);
  }
  if (config.tls_enable && config.tls) {
    // Paths are present only for files that loaded, so a failed check leaves out the property
    // instead of naming an unusable file.
    if (config.tls->has_client_certificate()) {
      props.emplace_back("ssl.certificate.location", config.tls->client_cert_file);
      props.emplace_back("ssl.key.location", config.tls->client_key_file);
    }
    if (config.tls->has_ca_pool()) props.emplace_back("ssl.ca.location", config.tls->ca_file);
  }
  if (config.producer_max_message_bytes)
    props.emplace_back("message.max.bytes", std::to_string(*config.producer_max_message_bytes));
  return props;
}

std::pair<TlsSettings, core::Status> NewTLSConfig(const std::string& clientCertFile,
                                                  const std::string& clientKeyFile,
                                                  const std::string& caCertFile) {
  console::Info("NewTLSConfig TARN Generating TLS configurations");
  TlsSettings tls;
  core::Status pair = LoadKeyPair(clientCertFile, clientKeyFile);
  if (!pair.ok()) {
    console::Error("NewTLSConfig TARN Cannot config TLS - " + pair.message());
    // The CA file is not read once the pair has failed, so the settings go back empty.
    return {TlsSettings{}, pair};
  }
  tls.client_cert_file = clientCertFile;
  tls.client_key_file = clientKeyFile;

  auto ca_bytes = core::ReadFileAtMost(caCertFile, core::kMaxSettingsFileBytes);
  if (!ca_bytes.ok()) {
    console::Error("NewTLSConfig TARN Cannot cannot read cert file- " + ca_bytes.message());
    // The pair has already passed here, so its paths are returned along with the error.
    return {tls, ca_bytes.status()};
  }
  tls.ca_file = caCertFile;
  tls.ca_certificates = CountCertificates(*ca_bytes);
  return {tls, core::Status::Ok()};
}

KafkaConfig getkafkasaslconfig(int enabletls) {
  StreamSettings settings;
  // Defaults are filled in before the copy is taken, so the stored settings and this snapshot
  // agree, and the rest of the function works from one consistent state.
  UpdateStreamSettings([&settings](StreamSettings& current) {
    if (current.SASLMECHANISM.empty()) current.SASLMECHANISM = std::string("PLAIN");
    if (current.ONPREM.empty()) current.ONPREM = std::string("0");
    settings = current;
  });

  const bool has_user = !settings.CLOUD_USERNAME.empty();
  const bool has_password = !settings.CLOUD_PASSWORD.empty();
  const bool cloud = settings.ONPREM == "0";
  // With ONPREM "0" and only a user name, secure is false but credentialed is true: the SASL block
  // is filled in with sasl_enable false, and ClientProperties emits none of it.
  const bool secure = cloud && has_user && has_password;
  if (cloud && !has_user && !has_password) console::Info("getkafkasaslconfig TLS DISABLED");
  const bool credentialed = (has_user && has_password) || cloud;

  KafkaConfig config;
  // Captures by reference, so it must run after config is declared and while this call is active.
  auto add_sasl_block = [&] {
    config.has_sasl_block = true;
    config.sasl_enable = secure;
    config.sasl_user = settings.CLOUD_USERNAME;
    config.sasl_password = settings.CLOUD_PASSWORD;
    config.sasl_mechanism = SaslMechanismFor(settings.SASLMECHANISM);
  };

  if (enabletls == 1) {
    // TLS file errors do not stop the builder: the clients made from these
    // settings fail when they connect.
    auto [tls, tls_status] = NewTLSConfig(settings.SSL_CLIENT_CERT_FILE, settings.SSL_CLIENT_KEY_FILE,
                                          settings.SSL_SERVER_CERT_FILE);
    tls_status.IgnoreError();
    if (credentialed) {
      config.dial_timeout = kDialTimeout;
      add_sasl_block();
      config.tls_enable = secure;
      config.tls = tls;
    } else {
      // Reached only when ONPREM is not "0" and the user name or password is missing, so secure is
      // false here. The dial time-out stays unset, which keeps the client's default.
      config.tls_enable = secure;
      auto [second, second_status] = NewTLSConfig(settings.SSL_CLIENT_CERT_FILE, settings.SSL_CLIENT_KEY_FILE,
                                                  settings.SSL_SERVER_CERT_FILE);
      second_status.IgnoreError();
      config.tls = second;
    }
  } else {
    // Without TLS the time-out applies whether or not there are credentials.
    config.dial_timeout = kDialTimeout;
    if (credentialed) add_sasl_block();
  }
  config.version = kProtocolVersion;
  return config;
}

}  // namespace streamutils
