// Small genomes for exercising the search: a real vector scored by its squared
// distance to a target, and a genome with a scripted fitness.
#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "breed/genome.h"

namespace breedtest {

// Fitness = sum of (x_i - 1)^2. Mutation nudges one coordinate; crossover
// swaps the tails after a random cut.
class VectorGenome : public breed::Genome {
 public:
  explicit VectorGenome(std::vector<double> values) : values_(std::move(values)) {}

  static std::unique_ptr<breed::Genome> Random(size_t dimensions, core::Rng& rng) {
    std::vector<double> values(dimensions);
    for (double& value : values) value = -5 + 10 * rng.Float64();
    return std::make_unique<VectorGenome>(std::move(values));
  }

  std::unique_ptr<breed::Genome> Clone() const override { return std::make_unique<VectorGenome>(values_); }
  void Crossover(breed::Genome& other, core::Rng& rng) override {
    auto* mate = dynamic_cast<VectorGenome*>(&other);
    if (mate == nullptr || mate->values_.size() != values_.size()) return;
    const size_t cut = static_cast<size_t>(rng.Intn(static_cast<int>(values_.size())));
    for (size_t i = cut; i < values_.size(); ++i) std::swap(values_[i], mate->values_[i]);
  }
  core::Result<double> Evaluate() override {
    double sum = 0;
    for (double value : values_) sum += (value - 1) * (value - 1);
    return sum;
  }
  void Mutate(core::Rng& rng) override {
    const size_t i = static_cast<size_t>(rng.Intn(static_cast<int>(values_.size())));
    values_[i] += 0.5 * rng.NormFloat64();
  }
  std::string String() const override {
    std::string text = "[";
    for (size_t i = 0; i < values_.size(); ++i) text += (i ? " " : "") + std::to_string(values_[i]);
    return text + "]";
  }
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
};

// Returns a fixed fitness (or an error when failing) and counts its evaluations.
class ScriptedGenome : public breed::Genome {
 public:
  explicit ScriptedGenome(double fitness, bool failing = false,
                          std::shared_ptr<std::atomic<int>> counter = std::make_shared<std::atomic<int>>(0))
      : fitness_(fitness), failing_(failing), counter_(std::move(counter)) {}

  std::unique_ptr<breed::Genome> Clone() const override {
    return std::make_unique<ScriptedGenome>(fitness_, failing_, counter_);
  }
  void Crossover(breed::Genome&, core::Rng&) override {}
  core::Result<double> Evaluate() override {
    ++*counter_;
    if (failing_) return core::Error("cannot score genome");
    return fitness_;
  }
  void Mutate(core::Rng&) override { fitness_ += 1; }
  std::string String() const override { return "scripted"; }
  int evaluations() const { return *counter_; }

 private:
  double fitness_;
  bool failing_;
  std::shared_ptr<std::atomic<int>> counter_;
};

}  // namespace breedtest
