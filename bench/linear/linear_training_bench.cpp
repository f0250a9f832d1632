// Whole trainings of the gradient-descent and ridge families on the 1 000 x 8
// whole-training workload (75 % fitted, the rest scored) at modelruns 25
// (BENCH_MODELRUNS), with the worker pool at one thread and at every
// processor (Arg 0). Every run is a first training in a fresh models folder
// from the same fixed seeds, so all do the same work: the ratio of the two
// times is what the pool buys these families on this machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "families/lineargradient/lineargradient.h"
#include "families/ridgereg/ridgereg.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<double>>;

struct Split {
  Rows xtrain, xtest;
  std::vector<double> ytrain, ytest;
};

// y = 20 + sum c * x_c + 0.5 x_8^2, inputs in [1, 11), as the HTTP training run has them.
Split Workload() {
  Split split;
  std::srand(7);
  for (int i = 0; i < 1000; ++i) {
    std::vector<double> row;
    double y = 20, v = 0;
    for (int c = 1; c <= 8; ++c) {
      v = 1 + (std::rand() % 1000) / 100.0;
      row.push_back(v);
      y += c * v;
    }
    y += 0.5 * v * v;
    (i < 750 ? split.xtrain : split.xtest).push_back(row);
    (i < 750 ? split.ytrain : split.ytest).push_back(y);
  }
  return split;
}

int ModelRuns() {
  const char* text = std::getenv("BENCH_MODELRUNS");
  const int runs = text ? std::atoi(text) : 0;
  return runs > 0 ? runs : 25;
}

template <typename Train>
void TrainFamily(benchmark::State& state, Train train) {
  const unsigned threads =
      state.range(0) == 0 ? core::workers::ProcessorCount() : static_cast<unsigned>(state.range(0));
  core::workers::SetThreadCount(threads);
  console::SetQuietSetting("1");
  const Split split = Workload();
  const fs::path folder = fs::temp_directory_path() / ("tarn_linear_training_bench_" + std::to_string(threads));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    core::UseFixedClockSeeds(99);
    core::globalrng::Seed(99);
    state.ResumeTiming();
    std::string lines;
    console::HoldLines hold(&lines);
    const algoutils::FamilyResult result = train(split, folder.string());
    if (!result.error.ok() || result.model_name.empty()) state.SkipWithError("the family stored no model");
  }
  state.counters["threads"] = threads;
  fs::remove_all(folder);
}

void BM_GradientDescentTraining(benchmark::State& state) {
  TrainFamily(state, [](const Split& s, const std::string& folder) {
    return lineargradient::RunWithSubmodels(s.xtrain, s.ytrain, s.xtest, s.ytest, "whole.csv", "y", ModelRuns(),
                                            ModelRuns(), 0.8, folder, "bench")
        .result;
  });
}
BENCHMARK(BM_GradientDescentTraining)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RidgeTraining(benchmark::State& state) {
  TrainFamily(state, [](const Split& s, const std::string& folder) {
    return ridgereg::RunWithCandidates(s.xtrain, s.ytrain, s.xtest, s.ytest, "whole.csv", "y", ModelRuns(), 0.8,
                                       folder, "bench")
        .result;
  });
}
BENCHMARK(BM_RidgeTraining)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
