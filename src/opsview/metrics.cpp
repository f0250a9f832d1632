/*
 * Counts requests and their latencies in atomic counters and writes them, with training, model and
 * process figures, as one text page. EndpointSlot turns a name into an index, CountRequest adds to
 * the counters at that index, and RenderMetrics reads them all when the page is asked for.
 * Positions in kEndpoints, kStatuses and kBounds are also positions in the counter arrays, so a
 * table's order decides which label a count gets. All access is relaxed, so a page made during
 * traffic may show a request in one series and not yet in another.
 */
#include "opsview/metrics.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "core/training_board.h"
#include "opsview/model_catalog.h"
#include "opsview/process_stats.h"

namespace opsview {
namespace {

// The ten endpoints, the operator's own paths, and everything else.
constexpr std::array<const char*, 14> kEndpoints = {"areyoubusy",
                                                    "training",
                                                    "vantapredict",
                                                    "algoinfo",
                                                    "movetodeploy",
                                                    "getalgokeys",
                                                    "moraytraining",
                                                    "tarnoptimizer",
                                                    "morayanomalytraintarn",
                                                    "morayanomalypredicttarn",
                                                    "metrics",
                                                    "console",
                                                    "console_api",
                                                    "other"};
// "other" has to stay the last name in kEndpoints: this index takes in unknown names and is also
// the upper limit CountRequest checks against.
constexpr int kOtherSlot = static_cast<int>(kEndpoints.size()) - 1;

// The statuses this service answers with; any other one is counted as "other".
constexpr std::array<int, 9> kStatuses = {200, 400, 401, 404, 405, 413, 500, 503, 0};

// Upper bounds of the latency buckets, in seconds; +Inf follows.
constexpr std::array<double, 16> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                            0.25,   0.5,   1,      2.5,   5,    10,    60,   600};

struct EndpointCounters {
  std::array<std::atomic<uint64_t>, kStatuses.size()> by_status{};
  std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets{};  // not cumulative; last is +Inf
  std::atomic<uint64_t> nanoseconds{0};
};

// The counters start at zero on the first call. The language makes that initialisation
// thread-safe, so several first requests may arrive here at once.
std::array<EndpointCounters, kEndpoints.size()>& Counters() {
  static std::array<EndpointCounters, kEndpoints.size()> counters;
  return counters;
}

// The closing 0 in kStatuses is a catch-all and not a status, so the loop stops before it. A 302,
// which is not listed, gets index 8, the last one.
size_t StatusIndex(int status) {
  for (size_t i = 0; i + 1 < kStatuses.size(); ++i)
    if (kStatuses[i] == status) return i;
  return kStatuses.size() - 1;
}

// Bounds are inclusive, as the "le" label demands: 0.005 gives bucket 3 and 0.006 gives bucket 4.
// Anything above 600 gives 16, the extra +Inf bucket.
size_t BucketIndex(double seconds) {
  for (size_t i = 0; i < kBounds.size(); ++i)
    if (seconds <= kBounds[i]) return i;
  return kBounds.size();
}

void Header(std::string& out, const char* name, const char* type, const char* help) {
  out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

void RenderRequests(std::string& out) {
  Header(out, "tarn_requests_total", "counter", "Requests answered, by endpoint and HTTP status.");
  for (size_t e = 0; e < kEndpoints.size(); ++e) {
    for (size_t s = 0; s < kStatuses.size(); ++s) {
      const uint64_t n = Counters()[e].by_status[s].load(std::memory_order_relaxed);
      // Pairs that have counted nothing are left out, so of 14 * 9 = 126 possible lines only those
      // in use appear, each from its first request on.
      if (n == 0) continue;
      const std::string code = kStatuses[s] == 0 ? "other" : std::to_string(kStatuses[s]);
      out += fmt::format("tarn_requests_total{{endpoint=\"{}\",code=\"{}\"}} {}\n", kEndpoints[e], code, n);
    }
  }
  Header(out, "tarn_request_duration_seconds", "histogram",
         "Time from routing a request to its answer, by endpoint.");
  for (size_t e = 0; e < kEndpoints.size(); ++e) {
    const EndpointCounters& c = Counters()[e];
    uint64_t seen = 0;
    // This sum only decides whether the endpoint is shown at all. The buckets are read again below
    // and may hold more by then.
    for (const auto& bucket : c.buckets) seen += bucket.load(std::memory_order_relaxed);
    if (seen == 0) continue;
    uint64_t cumulative = 0;
    for (size_t b = 0; b < kBounds.size(); ++b) {
      // Prometheus expects each bucket to include the ones below it, while the counters keep them
      // apart so that a request touches just one. Stored counts of 2, 0 and 3 are written as 2, 2
      // and 5.
      cumulative += c.buckets[b].load(std::memory_order_relaxed);
      out += fmt::format("tarn_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"{}\"}} {}\n",
                         kEndpoints[e], kBounds[b], cumulative);
    }
    cumulative += c.buckets[kBounds.size()].load(std::memory_order_relaxed);
    out += fmt::format("tarn_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"+Inf\"}} {}\n",
                       kEndpoints[e], cumulative);
    out += fmt::format("tarn_request_duration_seconds_sum{{endpoint=\"{}\"}} {:.9f}\n", kEndpoints[e],
                       static_cast<double>(c.nanoseconds.load(std::memory_order_relaxed)) / 1e9);
    // The buckets are read one by one while requests go on; the count shown
    // is the one the buckets add up to, so the page is always consistent.
    out +=
        fmt::format("tarn_request_duration_seconds_count{{endpoint=\"{}\"}} {}\n", kEndpoints[e], cumulative);
  }
}

}  // namespace

int EndpointSlot(std::string_view endpoint) {
  for (size_t i = 0; i < kEndpoints.size(); ++i)
    if (endpoint == kEndpoints[i]) return static_cast<int>(i);
  return kOtherSlot;
}

void CountRequest(int slot, int status, std::chrono::nanoseconds took) {
  // A slot outside the table is counted under "other", as it would otherwise index past the array.
  if (slot < 0 || slot > kOtherSlot) slot = kOtherSlot;
  EndpointCounters& c = Counters()[static_cast<size_t>(slot)];
  const double seconds = std::chrono::duration<double>(took).count();
  c.by_status[StatusIndex(status)].fetch_add(1, std::memory_order_relaxed);
  c.buckets[BucketIndex(seconds)].fetch_add(1, std::memory_order_relaxed);
  // A negative duration would wrap to a huge unsigned number and ruin the sum, so it adds 0. The
  // request itself still counts, in the lowest bucket.
  c.nanoseconds.fetch_add(static_cast<uint64_t>(took.count() < 0 ? 0 : took.count()),
                          std::memory_order_relaxed);
}

std::string RenderMetrics() {
  std::string out;
  out.reserve(8192);
  RenderRequests(out);
  Header(out, "tarn_trainings_running", "gauge", "Trainings (/training) running now.");
  out += fmt::format("tarn_trainings_running {}\n", core::trainings::Running().size());
  Header(out, "tarn_trainings_finished_total", "counter", "Trainings (/training) finished since the start.");
  out += fmt::format("tarn_trainings_finished_total {}\n", core::trainings::FinishedCount());
  Header(out, "tarn_models_stored", "gauge", "Training records in the models folder.");
  // This lists the models folder anew for each page, so its cost grows with the number of files
  // there.
  out += fmt::format("tarn_models_stored {}\n", CountStoredModels(kModelsFolder));
  const ProcessStats stats = ReadProcessStats();
  Header(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  out += fmt::format("process_resident_memory_bytes {}\n", stats.resident_bytes);
  Header(out, "process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
  out += fmt::format("process_virtual_memory_bytes {}\n", stats.virtual_bytes);
  Header(out, "process_threads", "gauge", "Operating-system threads of the process.");
  out += fmt::format("process_threads {}\n", stats.threads);
  Header(out, "process_open_fds", "gauge", "Open file descriptors.");
  out += fmt::format("process_open_fds {}\n", stats.open_files);
  return out;
}

}  // namespace opsview
