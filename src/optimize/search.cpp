#include "optimize/search.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "optimize/decimal.h"

namespace tarnoptimize {
namespace {

enum class OnFailure { kSkip, kStop };

StageResult Search(const std::vector<std::vector<double>>& lists, int ismin, const CandidateScorer& scorer,
                   OnFailure on_failure) {
  StageResult stage;
  BestCandidate best(ismin);
  const size_t count = CandidateCount(lists);
  std::string inputs;  // one buffer for every point's text
  for (size_t d = 0; d < count; ++d) {
    inputs.clear();
    AppendInputText(lists, d, &inputs);
    CandidatePrediction predicted = scorer.dovantapredict(inputs);
    if (!predicted.error.ok()) {
      if (on_failure == OnFailure::kSkip) continue;
      console::ErrorShort("Dooptimize - Cannot generate prediction for " + scorer.model_name());
      stage.failed = true;
      return stage;
    }
    // The target mean stands in for an implausible prediction; it is not
    // what the model answers at this point.
    if (predicted.implausible) {
      ++stage.implausible;
      continue;
    }
    // A prediction that is not a number cannot be ordered.
    if (!std::isfinite(predicted.prediction)) continue;
    best.Offer(ThreeDecimalsValue(predicted.prediction), d);
  }
  // One line per stage, not one per point: a stage predicts tens of thousands.
  if (stage.implausible > 0) {
    console::WarnShort("Dooptimize - skipped " + std::to_string(stage.implausible) + " of " +
                       std::to_string(count) + " candidates whose prediction the plausibility check replaced: " +
                       scorer.PlausibleBandText());
  }
  if (!best.empty()) {
    stage.best = ScoredCandidate{best.prediction(), ThreeDecimals(best.prediction()), InputText(lists, best.index())};
  }
  return stage;
}

}  // namespace

std::string InputText(const std::vector<std::vector<double>>& lists, size_t d) {
  std::string text;
  AppendInputText(lists, d, &text);
  return text;
}

void AppendInputText(const std::vector<std::vector<double>>& lists, size_t d, std::string* text) {
  for (size_t v = 0; v < lists.size(); ++v) {
    if (v > 0) *text += ',';
    AppendThreeDecimals(lists[v][d], text);
  }
}

size_t CandidateCount(const std::vector<std::vector<double>>& lists) {
  if (lists.empty()) return 0;
  size_t count = lists.front().size();
  for (const auto& list : lists) count = std::min(count, list.size());
  return count;
}

void BestCandidate::Offer(double prediction, size_t index) {
  // Strictly lower keeps the earliest of equal minima; higher-or-equal moves
  // to the latest of equal maxima.
  const bool better = !index_ || (minimise_ ? prediction < prediction_ : prediction >= prediction_);
  if (!better) return;
  index_ = index;
  prediction_ = prediction;
}

StageResult BestOfCandidates(const std::vector<std::vector<double>>& lists, int ismin,
                             const CandidateScorer& scorer) {
  return Search(lists, ismin, scorer, OnFailure::kSkip);
}

StageResult epsilonoptimizemain(const std::vector<std::vector<double>>& lists, int ismin,
                                const CandidateScorer& scorer) {
  console::InfoShort("epsilonoptimizemain");
  return Search(lists, ismin, scorer, OnFailure::kStop);
}

}  // namespace tarnoptimize
