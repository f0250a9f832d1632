// Online back-propagation: the network's weights are updated after every
// example, the examples reshuffled each epoch. The trainer keeps per-neuron
// deltas for one network at a time and is used by one thread.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "core/status.h"
#include "nn/cortex/neural.h"
#include "nn/training/examples.h"
#include "nn/training/sgd.h"
#include "nn/training/stats_printer.h"

namespace cortex::training {

class OnlineTrainer {
 public:
  // verbosity: a progress line every so many epochs, 0 for never.
  OnlineTrainer(std::unique_ptr<Solver> solver, int verbosity, StatsPrinter printer = NewStatsPrinter());

  // Trains for `iterations` epochs on a copy of the examples (the caller's
  // order is kept), reporting the loss over `validation` every `verbosity`
  // epochs when there are validation examples. Fails, without touching the
  // network, when an example's input or response does not fit the network.
  core::Status Train(Neural& net, const Examples& examples, const Examples& validation, int iterations);

 private:
  void ComputeDeltas(Neural& net, const std::vector<double>& ideal);
  void UpdateWeights(Neural& net, int iteration);

  std::unique_ptr<Solver> solver_;
  StatsPrinter printer_;
  int verbosity_;
  std::vector<std::vector<double>> deltas_;  // per layer, per neuron
};

}  // namespace cortex::training
