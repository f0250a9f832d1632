// Whole two-class training of one CSV file (loading, both families, the
// winner's record and test-row predictions) once for each of a run of fixed
// seeds, each drawing as the service does when started with that seed in
// TARN_TEST_SEED: the accuracies are those of such trainings, so their mean
// over the seeds compares builds without the spread of clock-seeded draws.
// Times are the processor time of the process (all threads), which a loaded
// machine stretches far less than wall time.
//
// Usage: classification_seeds FILE.csv DEPVAR [MODELRUNS [FIRST_SEED [SEEDS]]]
// (defaults 25, 1, 3). Prints tab-separated lines:
//   seed, processor seconds, winner's model name, Forecastaccuracy
//   mean, processor seconds per training, -, mean Forecastaccuracy
// The exit status is 1 when a training failed. Console output is dropped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/json.h"
#include "core/random.h"
#include "train/classification.h"

namespace fs = std::filesystem;

namespace {

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The draws of a service started with TARN_TEST_SEED=seed: its shared
// generator took the first seed of the fixed sequence when it was made, then
// the seed itself.
void SeedAsTheService(uint64_t seed) {
  core::UseFixedClockSeeds(seed);
  (void)core::ClockSeed();
  core::globalrng::Seed(seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE.csv DEPVAR [MODELRUNS [FIRST_SEED [SEEDS]]]\n", argv[0]);
    return 2;
  }
  const fs::path csv = fs::absolute(argv[1]);
  const std::string depvar = argv[2];
  const int modelruns = argc > 3 ? std::atoi(argv[3]) : 25;
  const uint64_t first = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const int seeds = argc > 5 ? std::atoi(argv[5]) : 3;
  console::SetQuietSetting("1");
  (void)core::globalrng::Uint64();  // the shared generator exists before any seed, as in the service

  const fs::path work =
      fs::temp_directory_path() / ("tarn_classification_seeds_" + std::to_string(::getpid()));
  int status = 0, trained = 0;
  double accuracySum = 0, processorSum = 0;
  for (int s = 0; s < seeds; ++s) {
    const uint64_t seed = first + static_cast<uint64_t>(s);
    // A fresh folder each time: no training starts from a model stored before.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work / "models");
    fs::copy_file(csv, work / "data.csv");
    fs::current_path(work);
    train::TrainingRequest request;
    request.filename = "data.csv";
    request.depvar = depvar;
    request.modelruns = modelruns;
    request.modelsfolder = "./models";
    request.passphrase = "classification-seeds-passphrase";
    SeedAsTheService(seed);
    std::string lines;
    const double began = ProcessorSeconds();
    train::TrainingOutcome outcome;
    {
      console::HoldLines hold(&lines);
      outcome = train::Runall(request);
    }
    const double took = ProcessorSeconds() - began;
    const core::json::Json record = core::json::Json::parse(outcome.text, nullptr, false);
    if (!outcome.error.ok() || record.is_discarded() || !record.contains("Forecastaccuracy") ||
        !record["Forecastaccuracy"].is_number()) {
      std::fprintf(stdout, "%llu\t%.3f\tfailed: %s\n", static_cast<unsigned long long>(seed), took,
                   outcome.error.ok() ? outcome.text.c_str() : outcome.error.message().c_str());
      status = 1;
      continue;
    }
    const double accuracy = record["Forecastaccuracy"].get<double>();
    std::fprintf(stdout, "%llu\t%.3f\t%s\t%.3f\n", static_cast<unsigned long long>(seed), took,
                 outcome.model_name.c_str(), accuracy);
    std::fflush(stdout);
    accuracySum += accuracy;
    processorSum += took;
    ++trained;
  }
  if (trained > 0)
    std::fprintf(stdout, "mean\t%.3f\t-\t%.4f\n", processorSum / trained, accuracySum / trained);
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work, ignored);
  return status == 0 && trained == seeds ? 0 : 1;
}
