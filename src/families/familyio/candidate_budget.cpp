/*
 * Keeps one yes or no per candidate; an index that never asks keeps the constructor's 0 and counts
 * as untried, just like a refused one.
 */
#include "families/familyio/candidate_budget.h"

#include <algorithm>

namespace familyio {

CandidateBudget::CandidateBudget(const Deadline& deadline, size_t count) : deadline_(deadline), tried_(count, 0) {}

bool CandidateBudget::Start(size_t k) {
  const bool may = k == 0 || !deadline_ || BudgetClock::now() < *deadline_;
  tried_[k] = may ? 1 : 0;
  return may;
}

int CandidateBudget::TriedCount() const {
  return static_cast<int>(std::count(tried_.begin(), tried_.end(), 1));
}

}  // namespace familyio
