// One family's first training on a given number of pool threads from fixed
// seeds, as the tests that compare one thread with several take it: what it
// printed (time stamps and elapsed seconds masked), its candidates as exact
// texts, and the model and parameter files it left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/console_hold.h"
#include "core/files.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "modelfiles/sealed.h"
#include "support/temp_dir.h"

namespace familytest {

// The console text with its time stamps and elapsed seconds masked, which
// differ from run to run.
inline std::string Unstamped(std::string text) {
  static const std::regex stamp(
      R"(\[[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d(\.\d+)? [A-Z]+\])");
  static const std::regex seconds(R"(\d+\.\d s into the training)");
  return std::regex_replace(std::regex_replace(text, stamp, "[time]"), seconds, "s into the training");
}

struct PoolTrained {
  std::string console;
  std::vector<std::string> candidates;  // as train gives them, bit for bit
  std::string model, params;
};

// Removes model and params (paths), sizes the pool to threads, seeds every
// generator with seed and runs train, which trains and gives its candidates'
// texts. The caller sets the pool back to its own size.
inline PoolTrained TrainOnThreads(unsigned threads, uint64_t seed, const std::string& model,
                                  const std::string& params, const std::string& passphrase,
                                  const std::function<std::vector<std::string>()>& train) {
  std::filesystem::remove(model);
  std::filesystem::remove(params);
  core::workers::SetThreadCount(threads);
  core::UseFixedClockSeeds(seed);
  core::globalrng::Seed(seed);
  PoolTrained trained;
  {
    console::HoldLines hold(&trained.console);
    trained.candidates = train();
  }
  trained.console = Unstamped(trained.console);
  if (core::FileExists(model)) {
    auto text = modelfiles::DecryptFile(model, passphrase);
    EXPECT_TRUE(text.ok()) << text.message();
    if (text.ok()) trained.model = *text;
  }
  if (core::FileExists(params)) trained.params = testsupport::ReadText(params);
  return trained;
}

}  // namespace familytest
