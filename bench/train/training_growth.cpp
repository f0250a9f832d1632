// Whole regression training of one CSV file (loading and every family in
// training order) from fixed seeds, so that trainings of different row counts
// draw the same configurations and their times compare. The service draws its
// configurations from the clock, and one configuration may cost a hundred
// times another, so single service trainings say little about cost growth.
// Times are given as wall time and as the processor time of the process (all
// threads), which a loaded machine stretches far less.
//
// Usage: training_growth FILE.csv DEPVAR [MODELRUNS [SEED [THREADS]]]
// (defaults 5, 99, every processor). Prints tab-separated lines:
//   step (load or a family's display name), wall seconds, processor seconds, accuracy,
//     the process's peak resident memory during the step in kB (the peak is reset
//     before each step; the load's is the peak since the start)
//   total, wall seconds, processor seconds, best accuracy, peak resident memory in kB
// The exit status is 1 when a family failed. Console output is dropped.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "data/data_budget.h"
#include "data/dataset.h"
#include "families/registry/family_registry.h"

namespace fs = std::filesystem;

namespace {

// The peak resident memory (VmHWM) in kB; 0 where /proc does not tell.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:" && status >> value) return value;
  }
  return 0;
}

// Starts the peak resident memory afresh from the memory resident now.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE.csv DEPVAR [MODELRUNS [SEED [THREADS]]]\n", argv[0]);
    return 2;
  }
  const std::string csv = argv[1];
  const std::string depvar = argv[2];
  const int modelruns = argc > 3 ? std::atoi(argv[3]) : 5;
  const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 99;
  core::workers::SetThreadCount(argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 0);
  console::SetQuietSetting("1");
  core::UseFixedClockSeeds(seed);
  core::globalrng::Seed(seed);

  const fs::path work = fs::temp_directory_path() / ("tarn_training_growth_" + std::to_string(::getpid()));
  fs::create_directories(work);
  familyio::FitArgs args{.filename = csv,
                         .depvar = depvar,
                         .modelruns = modelruns,
                         .models_folder = work.string(),
                         .passphrase = "growth-passphrase"};
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  const auto processorSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  int status = 0;
  double total = 0, totalProcessor = 0, best = -1e300;
  long peakAll = 0;
  {
    std::string lines;
    console::HoldLines hold(&lines);
    const auto began = Clock::now();
    const double beganProcessor = processorSeconds();
    base::Dataset data = base::LoadDataFromCSVCol(csv, depvar, 0.75);
    const double load = seconds(began), loadProcessor = processorSeconds() - beganProcessor;
    total += load;
    totalProcessor += loadProcessor;
    long peak = PeakResidentKb();
    std::fprintf(stdout, "load\t%.3f\t%.3f\t\t%ld\n", load, loadProcessor, peak);
    if (data.YTrain.empty()) {
      std::fprintf(stdout, "load\tfailed: no training rows in %s for %s\n", csv.c_str(), depvar.c_str());
      status = 1;
    }
    // Every family runs whatever the others did, as in the service.
    for (const families::FamilyEntry* family : families::kRegressionRunOrder) {
      if (data.YTrain.empty()) break;
      base::ReturnFreedMemory();  // as the service does between families
      ResetPeakResident();
      const auto start = Clock::now();
      const double startProcessor = processorSeconds();
      const core::Result<familyio::FamilyOutcome> result = family->train(data, args);
      const long stepPeak = PeakResidentKb();
      if (stepPeak > peak) peak = stepPeak;
      const double took = seconds(start), tookProcessor = processorSeconds() - startProcessor;
      total += took;
      totalProcessor += tookProcessor;
      if (!result.ok()) {
        std::fprintf(stdout, "%s\t%.3f\t%.3f\tfailed: %s\t%ld\n", family->display_name, took, tookProcessor,
                     result.message().c_str(), stepPeak);
        status = 1;
      } else {
        std::fprintf(stdout, "%s\t%.3f\t%.3f\t%.6f\t%ld\n", family->display_name, took, tookProcessor,
                     result->accuracy, stepPeak);
        if (result->accuracy > best) best = result->accuracy;
      }
      std::fflush(stdout);
      lines.clear();
    }
    peakAll = peak;
  }
  std::fprintf(stdout, "total\t%.3f\t%.3f\t%.6f\t%ld\n", total, totalProcessor, best, peakAll);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
