// Whole trainings on the example data with the worker pool at one thread and
// at every processor, from the same fixed seeds, so both do the same work: the
// ratio of the two times is what the pool buys on this machine. A fresh models
// folder per run (a first training). Console output is dropped (quiet).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "train/classification.h"
#include "train/regression.h"


namespace {

namespace fs = std::filesystem;

template <typename Entry>
void Train(benchmark::State& state, Entry entry, const char* csv, const char* depvar) {
  const unsigned threads = state.range(0) == 0 ? core::workers::ProcessorCount() : static_cast<unsigned>(state.range(0));
  core::workers::SetThreadCount(threads);
  console::SetQuietSetting("1");
  const fs::path folder = fs::temp_directory_path() / ("tarn_parallel_bench_" + std::to_string(threads));
  const fs::path before = fs::current_path();
  for (auto _ : state) {
    state.PauseTiming();
    fs::current_path(before);
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The training's database lands in the working folder.
    fs::current_path(folder);
    core::UseFixedClockSeeds(99);
    core::globalrng::Seed(99);
    state.ResumeTiming();
    std::string lines;
    console::HoldLines hold(&lines);
    train::TrainingRequest request;
    request.filename = std::string(TARN_SOURCE_DIR) + "/" + csv;
    request.depvar = depvar;
    request.modelruns = 5;
    request.modelsfolder = folder.string();
    request.passphrase = "bench";
    const train::TrainingOutcome outcome = entry(request);
    if (!outcome.error.ok()) state.SkipWithError(outcome.error.message().c_str());
  }
  state.counters["threads"] = threads;
  fs::current_path(before);
  fs::remove_all(folder);
}

void BM_RegressionSales(benchmark::State& state) { Train(state, train::Runallxp, "examples/sales.csv", "sales"); }
void BM_ClassificationPumps(benchmark::State& state) {
  Train(state, train::Runall, "examples/pump_failures.csv", "failure");
}

BENCHMARK(BM_RegressionSales)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ClassificationPumps)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
