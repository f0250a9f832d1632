/*
 * Trains by running each example forwards, computing its deltas and letting the solver change the
 * weights at once, all on a FlatNet copy. The network itself receives the weights only through
 * CopyTo, before a progress report and after the last epoch.
 */
#include "nn/training/trainer.h"

#include <fmt/printf.h>

#include <vector>

#include "nn/training/flat_net.h"

namespace cortex::training {
namespace {

core::Status CheckExamples(const Neural& net, const Examples& examples, const char* which) {
  const size_t inputs = static_cast<size_t>(net.Config.Inputs);
  const size_t outputs = net.Layers.back().Neurons.size();
  for (size_t i = 0; i < examples.size(); ++i) {
    if (examples[i].Input.size() != inputs || examples[i].Response.size() != outputs) {
      return core::Error(fmt::sprintf(
          "%s example %d has %d inputs and %d responses, the network takes %d inputs and gives %d outputs", which,
          i, examples[i].Input.size(), examples[i].Response.size(), inputs, outputs));
    }
  }
  return core::Status::Ok();
}

}  // namespace

OnlineTrainer::OnlineTrainer(std::unique_ptr<Solver> solver, int verbosity, StatsPrinter printer)
    : solver_(std::move(solver)), printer_(std::move(printer)), verbosity_(verbosity) {}

core::Status OnlineTrainer::Train(Neural& net, const Examples& examples, const Examples& validation,
                                  int iterations) {
  // Both sets are checked before the solver, the printer or the random draws are touched, so a
  // failed call leaves them as they were.
  RETURN_IF_ERROR(CheckExamples(net, examples, "training"));
  RETURN_IF_ERROR(CheckExamples(net, validation, "validation"));

  printer_.Init(net);
  solver_->Init(net.NumWeights());
  FlatNet flat(net);

  const auto start = std::chrono::steady_clock::now();
  // Shuffled in place, so each epoch permutes the order left by the one before.
  Examples order = examples;
  for (int i = 1; i <= iterations; ++i) {
    Shuffle(order);
    for (const Example& e : order) {
      flat.Forward(e.Input);
      flat.ComputeDeltas(e.Response);
      // Weights numbered layer by layer, as the solver has always seen them.
      size_t first = 0;
      for (size_t l = 0; l < flat.NumLayers(); ++l) {
        solver_->ApplyLayer(flat.Weights(l), flat.Deltas(l), flat.Inputs(l), i, first);
        // The solver keeps state per weight, so layers must not share numbers: after a layer of 6
        // weights the next one starts at 6.
        first += flat.Weights(l).size();
      }
    }
    // The test for a positive verbosity comes first because the remainder by zero is undefined.
    // With verbosity 10, reports follow epochs 10, 20 and so on.
    if (verbosity_ > 0 && i % verbosity_ == 0 && !validation.empty()) {
      // PrintProgress predicts with net, which would otherwise still hold older weights.
      flat.CopyTo(net);
      printer_.PrintProgress(net, validation, std::chrono::steady_clock::now() - start, i);
    }
  }
  flat.CopyTo(net);
  return core::Status::Ok();
}

// Keep in step with Train: one shuffle of the examples per epoch is all it draws.
void OnlineTrainer::PassOverDraws(size_t examples, int iterations) {
  // Same bounds as the epoch loop, so zero or negative iterations draw nothing in either.
  for (int i = 1; i <= iterations; ++i) PassOverShuffle(examples);
}

}  // namespace cortex::training
