// Wall time of each regression family on the whole-training workload: 1 000
// rows x 8 inputs (the target formula of the HTTP training run in
// scripts/bench.sh uses), 75 % for fitting, modelruns 25 (BENCH_MODELRUNS),
// each family in training order with the run count the one before reported.
// One iteration: a training is seconds long and its configurations are drawn
// afresh on every run, so repeating it would only measure a different search.
// The families' console output goes to the console as in the service.
// A figure is reported only for a family that stored its model; any family
// that failed fails the benchmark with its reason (a failure row in the
// summary), since a failed family's time is no training time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "data/dataset.h"
#include "families/registry/family_registry.h"

namespace {

namespace fs = std::filesystem;

// y = 20 + sum c * x_c + 0.5 x_8^2, inputs in [1, 11).
void WriteWorkload(const fs::path& file) {
  std::ofstream out(file);
  std::srand(7);
  out << "Date";
  for (int c = 1; c <= 8; ++c) out << ",x" << c;
  out << ",y\n";
  for (int i = 1; i <= 1000; ++i) {
    out << 'r' << i;
    double y = 20, v = 0;
    for (int c = 1; c <= 8; ++c) {
      v = 1 + (std::rand() % 1000) / 100.0;
      char text[32];
      std::snprintf(text, sizeof text, ",%.2f", v);
      out << text;
      y += c * v;
    }
    char text[32];
    std::snprintf(text, sizeof text, ",%.4f\n", y + 0.5 * v * v);
    out << text;
  }
}

int ModelRuns() {
  const char* text = std::getenv("BENCH_MODELRUNS");
  const int runs = text ? std::atoi(text) : 0;
  return runs > 0 ? runs : 25;
}

void BM_WholeTrainingPerFamily(benchmark::State& state) {
  const fs::path work = fs::temp_directory_path() / ("tarn_bench_training_" + std::to_string(::getpid()));
  fs::create_directories(work / "models");
  WriteWorkload(work / "whole.csv");

  const std::string csv = (work / "whole.csv").string();
  const familyio::FitArgs args{
      .filename = csv,
      .depvar = "y",
      .modelruns = ModelRuns(),
      .models_folder = (work / "models").string(),
      // Models are sealed; without a passphrase no family stores one.
      .passphrase = "bench-passphrase"};

  const auto& order = families::kRegressionRunOrder;
  double seconds[std::size(order)] = {};
  bool trained[std::size(order)] = {};
  std::string failures;
  for (auto _ : state) {
    base::Dataset data = base::LoadDataFromCSVCol(csv, "y", 0.75);
    if (!data.error.ok()) {
      failures = "the workload did not load: " + data.error.message();
      break;
    }
    for (size_t slot = 0; slot < std::size(order); ++slot) {
      const auto began = std::chrono::steady_clock::now();
      const core::Result<familyio::FamilyOutcome> result = order[slot]->train(data, args);
      seconds[slot] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      trained[slot] = result.ok() && !result->model_name.empty() && fs::exists(work / "models" / result->model_name);
      if (!trained[slot]) {
        failures += std::string(failures.empty() ? "" : "; ") + order[slot]->display_name + ": " +
                    (result.ok() ? "no model stored" : result.message());
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (!failures.empty()) {
    state.SkipWithError(failures.c_str());
    return;
  }
  double total = 0;
  for (size_t slot = 0; slot < std::size(order); ++slot) {
    state.counters[std::string(order[slot]->display_name) + " seconds"] = seconds[slot];
    total += seconds[slot];
  }
  state.counters["all families seconds"] = total;
}
BENCHMARK(BM_WholeTrainingPerFamily)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
