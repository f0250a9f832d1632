// A training's time budget as a family's candidate search sees it: the first
// candidate always runs; a later one starts only while the deadline has not
// passed. The deadline is looked at between candidates, never inside one, so
// a candidate that started runs to its end.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace familyio {

using BudgetClock = std::chrono::steady_clock;
// When a training's budget is spent; nullopt: no budget, every candidate runs.
using Deadline = std::optional<BudgetClock::time_point>;

class CandidateBudget {
 public:
  CandidateBudget(const Deadline& deadline, size_t count);

  // Whether candidate k may start now (always for the first); remembers the
  // answer for Tried. Each k is asked once, from whichever thread fits it.
  bool Start(size_t k);
  bool Tried(size_t k) const { return tried_[k] != 0; }
  int TriedCount() const;

  // Drops from candidates (one per index, in the order drawn) those that
  // never started.
  template <typename Candidate>
  void KeepTried(std::vector<Candidate>& candidates) const {
    size_t k = 0;
    std::erase_if(candidates, [&](const Candidate&) {
      const bool untried = k < tried_.size() && !Tried(k);
      ++k;
      return untried;
    });
  }

 private:
  Deadline deadline_;
  std::vector<char> tried_;  // one byte per candidate: each written by one thread
};

}  // namespace familyio
