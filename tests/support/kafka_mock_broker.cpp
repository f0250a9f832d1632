// kafka_mock_broker: a Kafka-protocol broker on loopback for tests, built on
// librdkafka's mock cluster (plaintext listeners, in memory, no SASL/TLS).
//
// Usage:
//   kafka_mock_broker [--brokers N] [--partitions P] [--missing TOPIC] [--until-killed] TOPIC[:PARTITIONS]
//   ...
//
//   --brokers N       number of brokers in the cluster (default 1)
//   --partitions P    partitions of each topic given without ":PARTITIONS" (default 3)
//   --missing TOPIC   the cluster answers that TOPIC does not exist (the mock
//                     cluster would otherwise create any topic a client asks
//                     about); may be repeated
//   --until-killed    ignore standard input; serve until SIGTERM or SIGINT
//   TOPIC[:PARTITIONS]  topics created before the address is printed
//
// On start it prints one line on standard output, the bootstrap address list
// ("127.0.0.1:PORT[,127.0.0.1:PORT...]"), and then serves until standard input
// reaches its end (so it also ends when the test that started it dies and its
// pipe closes), or until SIGTERM / SIGINT. Exit status 0 after serving, 2 on a
// usage or start-up error (reason on standard error). Topics that are not
// created on the command line are created by the cluster on first use.
//
// From a test: build target kafka_mock_broker, pass its path to the test
// (e.g. target_compile_definitions(t PRIVATE KAFKA_MOCK_BROKER="$<TARGET_FILE:kafka_mock_broker>")
// plus add_dependencies(t kafka_mock_broker)), and start it with
// testsupport::MockKafkaBroker from support/kafka_mock_broker.h. From a shell:
//   kafka_mock_broker --until-killed orders:3 logs:1 &   # prints the address
//   kcat -b <address> -L

#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

volatile sig_atomic_t stop_requested = 0;
void OnStopSignal(int) { stop_requested = 1; }

int Usage(const char* reason) {
  std::fprintf(stderr, "kafka_mock_broker: %s\n", reason);
  std::fprintf(stderr,
               "usage: kafka_mock_broker [--brokers N] [--partitions P] [--missing TOPIC] [--until-killed] "
               "TOPIC[:PARTITIONS] ...\n");
  return 2;
}

bool ParseCount(const char* text, int* out) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 10000) return false;
  *out = static_cast<int>(value);
  return true;
}

// Blocks the stop signals outside the wait so that none is lost between a
// check and the wait; returns the mask to wait with.
sigset_t InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  sigdelset(&previous, SIGTERM);
  sigdelset(&previous, SIGINT);
  return previous;
}

// Returns when a stop signal arrives or, when watch_input, standard input ends.
void Serve(bool watch_input, const sigset_t& wait_mask) {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  char buffer[256];
  while (!stop_requested) {
    int ready = ppoll(&input, watch_input ? 1 : 0, nullptr, &wait_mask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int brokers = 1;
  int default_partitions = 3;
  bool until_killed = false;
  std::vector<std::pair<std::string, int>> topics;
  std::vector<std::string> missing;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--brokers" || arg == "--partitions") {
      if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
      int* target = arg == "--brokers" ? &brokers : &default_partitions;
      if (!ParseCount(argv[++i], target)) return Usage(("invalid value for " + arg).c_str());
    } else if (arg == "--missing") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("missing topic after --missing");
      missing.emplace_back(argv[++i]);
    } else if (arg == "--until-killed") {
      until_killed = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      size_t colon = arg.rfind(':');
      int partitions = default_partitions;
      if (colon != std::string::npos) {
        if (!ParseCount(arg.c_str() + colon + 1, &partitions)) return Usage(("invalid topic " + arg).c_str());
        arg.resize(colon);
      }
      if (arg.empty()) return Usage("empty topic name");
      topics.emplace_back(arg, partitions);
    }
  }

  const sigset_t wait_mask = InstallStopHandlers();
  signal(SIGPIPE, SIG_IGN);

  char errstr[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (rd_kafka_conf_set(conf, "log_level", "3", errstr, sizeof errstr) != RD_KAFKA_CONF_OK) {
    std::fprintf(stderr, "kafka_mock_broker: %s\n", errstr);
    return 2;
  }
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
  if (rk == nullptr) {
    std::fprintf(stderr, "kafka_mock_broker: cannot create client: %s\n", errstr);
    return 2;
  }
  rd_kafka_mock_cluster_t* cluster = rd_kafka_mock_cluster_new(rk, brokers);
  if (cluster == nullptr) {
    std::fprintf(stderr, "kafka_mock_broker: cannot create the mock cluster\n");
    rd_kafka_destroy(rk);
    return 2;
  }
  for (const auto& [name, partitions] : topics) {
    rd_kafka_resp_err_t err = rd_kafka_mock_topic_create(cluster, name.c_str(), partitions, 1);
    if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
      std::fprintf(stderr, "kafka_mock_broker: cannot create topic %s: %s\n", name.c_str(),
                   rd_kafka_err2str(err));
      rd_kafka_mock_cluster_destroy(cluster);
      rd_kafka_destroy(rk);
      return 2;
    }
  }

  for (const std::string& name : missing)
    rd_kafka_mock_topic_set_error(cluster, name.c_str(), RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART);

  std::printf("%s\n", rd_kafka_mock_cluster_bootstraps(cluster));
  std::fflush(stdout);

  Serve(!until_killed, wait_mask);

  rd_kafka_mock_cluster_destroy(cluster);
  rd_kafka_destroy(rk);
  return 0;
}
