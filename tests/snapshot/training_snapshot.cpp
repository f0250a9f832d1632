// Prints everything a few fixed-seed trainings leave behind: the stored files
// (sealed files opened), the records, winners, console lines (time stamps and
// elapsed times masked) and the answers of /vantapredict for a few rows. Run it
// on two builds and compare the outputs to see that a change of the code left
// every answer, file and console line as it was:
//
//   build/test/tests/snapshot/training_snapshot > before.txt   (old build)
//   build/test/tests/snapshot/training_snapshot > after.txt    (new build)
//   diff before.txt after.txt
//
// "training_snapshot SEED large" adds trainings of many rows (more test rows
// than the families predict in one block, a file read in many blocks); a
// Release build with -DTARN_FIXED_SEEDS=ON runs them in minutes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/sealed.h"
#include "predict/vantapredict.h"
#include "support/temp_dir.h"
#include "train/classification.h"
#include "train/regression.h"

namespace {

constexpr const char* kPassphrase = "snapshot passphrase";

std::string Masked(std::string text) {
  static const std::regex stamp(R"(\[[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d(\.\d+)? [A-Z]+\])");
  static const std::regex shortstamp(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
  static const std::regex seconds(R"(\d+\.\d s into the training)");
  static const std::regex created(R"("Created": *"[^"]*")");
  // The network's epoch table: the epoch, its elapsed time, then padding to the next column.
  static const std::regex epoch(R"((\n\d+[ \t]+)[^ \t\n]+[ \t]+)");
  text = std::regex_replace(text, stamp, "[time]");
  text = std::regex_replace(text, shortstamp, "[time]");
  text = std::regex_replace(text, seconds, "s into the training");
  text = std::regex_replace(text, epoch, "$1[elapsed] ");
  return std::regex_replace(text, created, "\"Created\":\"\"");
}

void PrintFolder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const core::Result<std::string> opened = modelfiles::DecryptFile(path, kPassphrase);
    std::string text;
    if (opened.ok() && !opened->empty()) {
      text = "sealed: " + *opened;
    } else {
      std::ifstream in(path, std::ios::binary);
      text = "plain: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    files[std::filesystem::relative(entry.path(), folder).string()] = Masked(text);
  }
  for (const auto& [name, text] : files) std::cout << "--- file " << name << "\n" << text << "\n";
}

// rows rows of y = 3a + b*b/2 - c with noise; classes: whether y is above 7.
void WriteData(const std::string& path, int rows, int inputs, bool classes, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(0, 4), b(0, 3), c(-1, 1), noise(-0.1, 0.1);
  std::ofstream out(path);
  out << "Date,a";
  if (inputs > 1) out << ",b";
  if (inputs > 2) out << ",c";
  out << ",y\n";
  for (int i = 0; i < rows; ++i) {
    const double ai = a(rng), bi = b(rng), ci = c(rng);
    double y = 3 * ai + noise(rng);
    if (inputs > 1) y += bi * bi / 2;
    if (inputs > 2) y -= ci;
    out << i + 1 << "," << ai;
    if (inputs > 1) out << "," << bi;
    if (inputs > 2) out << "," << ci;
    out << "," << (classes ? (y > 7 ? "1" : "0") : std::to_string(y)) << "\n";
  }
}

struct Case {
  const char* name;
  int rows;
  int inputs;
  bool classes;
  int modelruns;
  int trainings;
};

void RunCase(const Case& c, const std::filesystem::path& work, uint64_t seed) {
  std::filesystem::create_directories(work / "models");
  std::filesystem::current_path(work);
  // Every case uses the same relative model paths in a folder of its own; the
  // service never changes its working folder, so its cache of opened models
  // must start empty for each case.
  modelfiles::SharedFileCache().Clear();
  WriteData("data.csv", c.rows, c.inputs, c.classes, seed);
  core::UseFixedClockSeeds(seed);
  core::globalrng::Seed(seed);
  std::cout << "=== case " << c.name << " seed " << seed << "\n";
  std::string console;
  std::string answers;
  {
    console::HoldLines hold(&console);
    for (int run = 0; run < c.trainings; ++run) {
      train::TrainingRequest request;
      request.filename = "data.csv";
      request.depvar = "y";
      request.modelruns = c.modelruns;
      request.modelsfolder = "models";
      request.passphrase = kPassphrase;
      const train::TrainingOutcome outcome = c.classes ? train::Runall(request) : train::Runallxp(request);
      answers += "training " + std::to_string(run) + ": " + (outcome.error.ok() ? "ok" : outcome.error.message()) +
                 "\n" + Masked(outcome.text) + "\nwinner " + outcome.model_name + " key " + outcome.algokey + "\n";
      for (const char* row : {"1,2,0.5", "0.5,1,-1", "3,2.5,0.25", "x,,7"}) {
        std::string inputs = row;
        if (c.inputs == 1) inputs = inputs.substr(0, inputs.find(','));
        if (c.inputs == 2) inputs = inputs.substr(0, inputs.rfind(','));
        predict::Vantapredict ask;
        ask.Algokey = outcome.algokey;
        ask.Inputdata = inputs;
        // Regression answers need the target statistics; classifiers answer probabilities.
        ask.Islogistic = c.classes ? "1" : "0";
        answers += "predict " + inputs + ": " + Masked(predict::RunVantapredict(ask, kPassphrase)) + "\n";
      }
    }
  }
  std::cout << answers << "--- console\n" << Masked(console) << "\n";
  PrintFolder("models");
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t seed = argc > 1 ? std::stoull(argv[1]) : 4242;
  const bool large = argc > 2 && std::string(argv[2]) == "large";
  std::vector<Case> cases = {
      {"regression 24x2", 24, 2, false, 2, 2},  {"regression 40x3", 40, 3, false, 3, 3},
      {"regression 8x1", 8, 1, false, 2, 2},    {"regression 12x2", 12, 2, false, 1, 2},
      {"two-class 40x2", 40, 2, true, 3, 3},    {"two-class 30x1", 30, 1, true, 2, 2},
      {"two-class 60x3", 60, 3, true, 2, 2},
  };
  if (large) {
    cases.push_back({"regression 18000x3", 18000, 3, false, 3, 2});
    cases.push_back({"two-class 18000x3", 18000, 3, true, 2, 1});
  }
  testsupport::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  for (const Case& c : cases) {
    RunCase(c, dir.path() / std::to_string(&c - cases.data()), seed);
    std::filesystem::current_path(before);
  }
  return 0;
}
