// Loading a large training CSV and sealing/opening a model-sized blob.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/dataset.h"
#include "modelfiles/sealed.h"

namespace {

// Both benchmarks keep their input preparation outside the timed loop, so the loop measures the
// library calls plus a cheap check of their result. A failed check goes to SkipWithError, which
// makes the run report an error instead of a time. Temporary file names carry the process id,
// which keeps concurrent runs apart, and each benchmark removes its file after the loop.
constexpr int kRows = 100000;

// A CSV of kRows rows and 10 columns: a date label, 8 inputs and Y.
std::string WriteLargeCsv() {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tarn-bench-" + std::to_string(::getpid()) + ".csv"))
          .string();
  std::ofstream out(path);
  out << "Date,x1,x2,x3,x4,x5,x6,x7,x8,Y\n";
  for (int r = 0; r < kRows; ++r) {
    out << "2024-01-01T" << r;
    // The inputs repeat after 997 rows while Y keeps rising: row 1000 gives x2 = 3 * 0.125 + 3 =
    // 3.375 and Y = 10.
    for (int c = 1; c <= 8; ++c) out << ',' << (r % 997) * 0.125 + c * 1.5;
    out << ',' << r * 0.01 << '\n';
  }
  return path;
}

// This is the high-water mark of the whole process, so it also includes writing the CSV and
// whatever ran earlier.
double PeakResidentMegabytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
}

void BM_LoadDataFromCSVCol(benchmark::State& state) {
  const std::string path = WriteLargeCsv();
  for (auto _ : state) {
    base::Dataset d = base::LoadDataFromCSVCol(path, "Y", 0.75);
    if (!d.error.ok() || d.y.size() != kRows) state.SkipWithError(d.error.message().c_str());
    benchmark::DoNotOptimize(d);
  }
  // The rate flag multiplies by the iteration count and divides by the time: 10 loads in 2 seconds
  // show as 500000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadDataFromCSVCol)->Unit(benchmark::kMillisecond);

void BM_SealAndOpen1MB(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tarn-bench-" + std::to_string(::getpid()) + ".sealed"))
          .string();
  const std::string blob(1 << 20, 'm');
  for (auto _ : state) {
    if (!modelfiles::EncryptFile(path, blob, "bench-passphrase").ok()) state.SkipWithError("seal failed");
    core::Result<std::string> opened = modelfiles::DecryptFile(path, "bench-passphrase");
    if (!opened.ok() || opened->size() != blob.size()) state.SkipWithError("open failed");
  }
  // The blob counts once per iteration although it is both sealed and opened, so the throughput is
  // that of the round trip.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_SealAndOpen1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
