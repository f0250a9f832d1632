// The two search stages: predicting every candidate point and picking the
// best one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "optimize/scorer.h"

namespace tarnoptimize {

struct ScoredCandidate {
  double prediction = 0;        // the value of prediction_text
  std::string prediction_text;  // "%.3f"
  std::string inputs;           // the point's values, "%.3f" each, joined by ","
};

// The d-th candidate point as input text: the d-th value of every list.
std::string InputText(const std::vector<std::vector<double>>& lists, size_t d);
// The same text appended to text.
void AppendInputText(const std::vector<std::vector<double>>& lists, size_t d, std::string* text);

// How many whole candidate points the lists hold.
size_t CandidateCount(const std::vector<std::vector<double>>& lists);

// The best point as a stable ordering of the points by prediction (three
// decimals) picks it: when minimising (ismin 1) the first point among equal
// lowest predictions, otherwise the last point among equal highest. Found in
// one pass, without ordering all points.
class BestCandidate {
 public:
  explicit BestCandidate(int ismin) : minimise_(ismin == 1) {}
  // Considers the prediction of point index (points come in generation order).
  void Offer(double prediction, size_t index);
  bool empty() const { return !index_.has_value(); }
  size_t index() const { return *index_; }
  double prediction() const { return prediction_; }

 private:
  bool minimise_;
  std::optional<size_t> index_;
  double prediction_ = 0;
};

// What a stage found. best is always a point the model itself predicted:
// points whose prediction the plausibility check replaced by the target mean
// are skipped, so the mean can never win.
struct StageResult {
  std::optional<ScoredCandidate> best;  // nothing when no point remains
  bool failed = false;                  // a prediction failed (refinement stage only)
  size_t implausible = 0;               // points skipped for the plausibility check
};

// The first stage: predicts every point in order; a failed prediction, a
// replaced one, or one that is not a finite number skips its point.
StageResult BestOfCandidates(const std::vector<std::vector<double>>& lists, int ismin,
                             const CandidateScorer& scorer);

// The refinement stage: as the first stage, but the first failed prediction
// is reported and ends the stage as failed, with nothing.
StageResult epsilonoptimizemain(const std::vector<std::vector<double>>& lists, int ismin,
                                const CandidateScorer& scorer);

}  // namespace tarnoptimize
