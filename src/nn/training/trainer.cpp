#include "nn/training/trainer.h"

#include <fmt/printf.h>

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
  RETURN_IF_ERROR(CheckExamples(net, examples, "training"));
  RETURN_IF_ERROR(CheckExamples(net, validation, "validation"));

  deltas_.assign(net.Layers.size(), {});
  for (size_t l = 0; l < net.Layers.size(); ++l) deltas_[l].assign(net.Layers[l].Neurons.size(), 0.0);
  printer_.Init(net);
  solver_->Init(net.NumWeights());

  const auto start = std::chrono::steady_clock::now();
  Examples order = examples;
  for (int i = 1; i <= iterations; ++i) {
    Shuffle(order);
    for (const Example& e : order) {
      net.Forward(e.Input).IgnoreError();  // sizes were checked above
      ComputeDeltas(net, e.Response);
      UpdateWeights(net, i);
    }
    if (verbosity_ > 0 && i % verbosity_ == 0 && !validation.empty()) {
      printer_.PrintProgress(net, validation, std::chrono::steady_clock::now() - start, i);
    }
  }
  return core::Status::Ok();
}

void OnlineTrainer::ComputeDeltas(Neural& net, const std::vector<double>& ideal) {
  const size_t last = net.Layers.size() - 1;
  const LossType loss = net.Config.Loss;
  for (size_t k = 0; k < net.Layers[last].Neurons.size(); ++k) {
    const Neuron& n = net.Layers[last].Neurons[k];
    deltas_[last][k] = LossDf(loss, n.Value, ideal[k], n.DActivate(n.Value));
  }
  for (size_t l = last; l-- > 0;) {
    for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
      const Neuron& n = net.Layers[l].Neurons[j];
      double sum = 0;
      for (size_t k = 0; k < n.Out.size(); ++k) sum += n.Out[k]->Weight * deltas_[l + 1][k];
      deltas_[l][j] = n.DActivate(n.Value) * sum;
    }
  }
}

void OnlineTrainer::UpdateWeights(Neural& net, int iteration) {
  size_t idx = 0;
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
      for (Synapse* s : net.Layers[l].Neurons[j].In) {
        s->Weight += solver_->Update(s->Weight, deltas_[l][j] * s->In, iteration, idx);
        ++idx;
      }
    }
  }
}

}  // namespace cortex::training
