// The predictions file's step of a training: the winner predicts the 250 test
// rows of the 1 000 x 8 workload from its model file, written just before (so
// younger than the file cache's settle time). Arg 0 asks the family's
// prediction entry row by row, reading and decrypting the file each time;
// Arg 1 opens it once. Both in one run, so their ratio is what opening once buys.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console_hold.h"
#include "families/lineargradient/model_file.h"
#include "families/familyio/familyio.h"
#include "families/registry/family_registry.h"
#include "families/ridgereg/model_file.h"
#include "train/test_row_predictor.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 250;
constexpr int kInputs = 8;

// The rows as the regression training writes them: five decimals, joined by ",".
std::vector<std::string> RowTexts() {
  std::vector<std::string> rows;
  for (int i = 0; i < kRows; ++i) {
    std::string text;
    for (int c = 0; c < kInputs; ++c) {
      char value[32];
      std::snprintf(value, sizeof value, "%.5f", 1 + ((i * 37 + c * 11) % 1000) / 100.0);
      text += (c ? "," : "") + std::string(value);
    }
    rows.push_back(text);
  }
  return rows;
}

void TestRows(benchmark::State& state, const std::string& model_name) {
  const fs::path folder = fs::temp_directory_path() / "tarn_test_rows_bench";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string path = (folder / model_name).string();
  std::string lines;  // the writer's and the predictions' console lines, dropped
  console::HoldLines hold(&lines);
  core::Status written =
      model_name.find("rdg") != std::string::npos
          ? ridgereg::WriteProgram(path, std::vector<double>(kInputs, 0.5), "bench")
          : lineargradient::WriteModel(path,
                                       {std::vector<double>(kInputs + 1, 0.5), std::vector<double>(kInputs, 5),
                                        std::vector<double>(kInputs, 9), nullptr},
                                       "bench");
  if (!written.ok()) {
    state.SkipWithError(written.message().c_str());
    return;
  }
  const families::FamilyEntry* family = families::FamilyByName(families::kTestRowOrder, model_name);
  const familyio::ModelRef ref{.model_name = model_name, .models_folder = folder.string(), .passphrase = "bench"};
  const std::vector<std::string> rows = RowTexts();
  const bool opened_once = state.range(0) == 1;
  double sum = 0;
  for (auto _ : state) {
    // The file is rewritten between runs, as each training writes it anew, so
    // no run reads it from the cache.
    state.PauseTiming();
    fs::last_write_time(path, fs::file_time_type::clock::now());
    lines.clear();
    state.ResumeTiming();
    if (opened_once) {
      const train::TestRowPredictor predict = train::OpenTestRowPredictor(family, ref);
      for (const std::string& row : rows) sum += predict(familyio::ReadInputValues(row));
    } else {
      for (const std::string& row : rows) {
        sum += families::PredictOne(*family, ref, familyio::ReadInputValues(row)).prediction;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
  fs::remove_all(folder);
}

void BM_TestRowsRidge(benchmark::State& state) { TestRows(state, "whole_jsonrdg"); }
void BM_TestRowsGradientDescent(benchmark::State& state) { TestRows(state, "whole_jsonlgr"); }
BENCHMARK(BM_TestRowsRidge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestRowsGradientDescent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
