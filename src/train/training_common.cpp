/*
 * Picks the winning family and checks request values; each check returns the text of the problem
 * or nullopt for a usable value, so a caller can pass the text straight into its answer.
 */
#include "train/training_common.h"

#include <fmt/format.h>

#include "modelfiles/names.h"

namespace train {

const families::FamilyEntry* Winner(families::Order tie_order,
                                    const std::function<double(const families::FamilyEntry*)>& accuracy) {
  // tie_order must not be empty: front() and subspan(1) both need a first element.
  const families::FamilyEntry* winner = tie_order.front();
  for (const families::FamilyEntry* family : tie_order.subspan(1)) {
    // With accuracies 80, 90 and 90 the second family wins, because the third is not strictly
    // greater; the order of tie_order therefore settles ties.
    if (accuracy(family) > accuracy(winner)) winner = family;
  }
  return winner;
}

std::optional<std::string> ModelrunsProblem(int64_t modelruns) {
  if (modelruns >= kMinModelruns && modelruns <= kMaxModelruns) return std::nullopt;
  return fmt::format("modelruns must be between {} and {}, not {}", kMinModelruns, kMaxModelruns, modelruns);
}

std::optional<std::string> DeployProblem(int64_t deploy) {
  if (deploy >= 0 && deploy <= 3) return std::nullopt;
  return fmt::format("deploy must be 0 (keep), 1 (local deploy folder), 2 (remote deploy folder) or 3 (remote "
                     "models folder), not {}",
                     deploy);
}

std::optional<std::string> CsvPathProblem(const std::string& csvpath) {
  if (csvpath.find('\0') != std::string::npos) return "csvfile holds a NUL byte, which no file name can hold";
  const std::string base = modelfiles::BaseName(csvpath);
  if (base.find('\\') != std::string::npos) {
    return "the base name " + base + " of csvfile holds a backslash, which no algorithm key may hold";
  }
  return std::nullopt;
}

}  // namespace train
