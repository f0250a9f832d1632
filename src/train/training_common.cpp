/*
 * Picks the winning family by accuracy and checks the requested run count, for use by more than
 * one training flow.
 */
#include "train/training_common.h"

#include <fmt/format.h>

namespace train {

const families::FamilyEntry* Winner(families::Order tie_order,
                                    const std::function<double(const families::FamilyEntry*)>& accuracy) {
  // The order must not be empty, since front() has no defined result then.
  const families::FamilyEntry* winner = tie_order.front();
  for (const families::FamilyEntry* family : tie_order.subspan(1)) {
    // Strictly greater keeps the earlier family on a tie: 0.8, 0.9, 0.9 selects the second.
    if (accuracy(family) > accuracy(winner)) winner = family;
  }
  return winner;
}

std::optional<std::string> ModelrunsProblem(int64_t modelruns) {
  // Both bounds are allowed values: 1 and 10000 pass, 0 and 10001 give the text.
  if (modelruns >= kMinModelruns && modelruns <= kMaxModelruns) return std::nullopt;
  return fmt::format("modelruns must be between {} and {}, not {}", kMinModelruns, kMaxModelruns, modelruns);
}

}  // namespace train
