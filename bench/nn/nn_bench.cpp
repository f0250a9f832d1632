// Training one network candidate the way the network family does: 1000
// epochs over three quarters of 500 rows of 30 inputs, a hidden layer of 50,
// the family's solver and a progress report every 50 epochs (printed to nowhere);
// beside it the same training walking the network's synapses one by one
// (the same weights bit for bit), the trainer's former way.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/random.h"
#include "nn/cortex/neural.h"
#include "nn/training/trainer.h"
#include "synapse_walk_trainer.h"

namespace {

using namespace cortex;
using namespace cortex::training;

constexpr int kRows = 500;
constexpr int kInputs = 30;
constexpr int kHidden = 50;
constexpr int kEpochs = 1000;

Examples TwoClassRows() {
  Examples examples;
  for (int r = 0; r < kRows; ++r) {
    Example e;
    const double label = r % 2;
    for (int c = 0; c < kInputs; ++c) e.Input.push_back((label - 0.5) * 0.2 + core::globalrng::NormFloat64());
    e.Response = {label};
    examples.push_back(std::move(e));
  }
  return examples;
}

Config CandidateConfig() {
  Config config;
  config.Inputs = kInputs;
  config.Layout = {kInputs, kHidden, 1};
  config.Activation = ActivationSigmoid;
  config.Mode = ModeBinary;
  config.Weight = NewNormal(0.1, 0.05);
  config.Bias = true;
  return config;
}

constexpr SGDSettings kFamilySolver{.lr = 0.05, .decay = 0.000001, .momentum = 0.1, .nesterov = true};

void BM_TrainOneCandidate(benchmark::State& state) {
  core::globalrng::Seed(17);
  const Examples examples = TwoClassRows();
  for (auto _ : state) {
    core::Result<Neural> net = NewNeural(CandidateConfig());
    if (!net.ok()) {
      state.SkipWithError(net.message().c_str());
      break;
    }
    auto [train, validation] = Split(examples, 0.75);
    OnlineTrainer trainer(std::make_unique<SGD>(kFamilySolver), 50, StatsPrinter([](std::string_view) {}));
    core::Status status = trainer.Train(net.value(), train, validation, kEpochs);
    if (!status.ok()) state.SkipWithError(status.message().c_str());
    benchmark::DoNotOptimize(net->Predict(examples.front().Input));
  }
  state.counters["epochs/s"] =
      benchmark::Counter(static_cast<double>(kEpochs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrainOneCandidate)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TrainOneCandidateSynapseWalk(benchmark::State& state) {
  core::globalrng::Seed(17);
  const Examples examples = TwoClassRows();
  for (auto _ : state) {
    core::Result<Neural> net = NewNeural(CandidateConfig());
    if (!net.ok()) {
      state.SkipWithError(net.message().c_str());
      break;
    }
    auto [train, validation] = Split(examples, 0.75);
    SGD solver(kFamilySolver);
    nntest::SynapseWalkTrain(net.value(), train, solver, kEpochs);
    benchmark::DoNotOptimize(net->Predict(examples.front().Input));
  }
  state.counters["epochs/s"] =
      benchmark::Counter(static_cast<double>(kEpochs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrainOneCandidateSynapseWalk)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
