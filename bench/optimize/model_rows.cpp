// Times the predictions of one stored model held in memory, as the optimizer
// makes them: the model is opened once, then every row (given as text, three
// decimals per value) is predicted from memory. scripts/bench.sh runs it next
// to /tarnoptimize on the same model (it is not a Google Benchmark program).
//
//   model_rows <models folder> <passphrase> <model name> <inputs> <rows>
//
// Prints the best of three passes in seconds; fails when the model does not
// open or a prediction fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/random.h"
#include "optimize/decimal.h"
#include "optimize/opened_model.h"
#include "optimize/scorer.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <models folder> <passphrase> <model name> <inputs> <rows>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string model = argv[3];
  const int inputs = std::atoi(argv[4]);
  const int rows = std::atoi(argv[5]);
  const families::FamilyEntry* family = tarnoptimize::FamilyForOptimizer(model);
  if (family == nullptr || inputs < 1 || rows < 1) {
    std::fprintf(stderr, "no model family for %s, or no inputs or rows\n", model.c_str());
    return 2;
  }
  core::Rng rng(7);
  std::vector<std::string> texts(rows);
  for (std::string& text : texts) {
    for (int v = 0; v < inputs; ++v) {
      if (v > 0) text += ',';
      text += tarnoptimize::ThreeDecimals(1 + 9 * rng.Float64());
    }
  }
  tarnoptimize::RowPredictor predict = tarnoptimize::OpenFamilyPredictor(*family, model, 0, folder, argv[2]);
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    double sum = 0;
    const auto began = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      const algoutils::PredictionResult result = predict(text);
      if (!result.error.ok()) {
        std::fprintf(stderr, "prediction failed: %s\n", result.error.message().c_str());
        return 1;
      }
      sum += result.prediction;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (pass == 0 || seconds < best) best = seconds;
    if (sum == 0.123456789) std::fprintf(stderr, " ");  // keeps the loop's work
  }
  std::printf("%.9f\n", best);
  return 0;
}
