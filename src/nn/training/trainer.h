// Online back-propagation: the network's weights are updated after every
// example, the examples reshuffled each epoch. The trainer works on a flat
// copy of one network's weights at a time, written back for each progress
// report and at the end, and is used by one thread.
#pragma once

#include <chrono>
#include <memory>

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
  // The synapses' last-pass values are those of the network's last own
  // forward pass, not of the training's.
  core::Status Train(Neural& net, const Examples& examples, const Examples& validation, int iterations);

  // The draws a successful Train makes on `examples` examples over
  // `iterations` epochs, in its order, with nothing trained: the generator is
  // left where Train would leave it.
  static void PassOverDraws(size_t examples, int iterations);

 private:
  std::unique_ptr<Solver> solver_;
  StatsPrinter printer_;
  int verbosity_;
};

}  // namespace cortex::training
