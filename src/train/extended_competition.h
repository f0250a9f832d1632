// The extended competition (families=all): every standard family plus the
// boosted trees, for regression and two classes. The standard competition
// (families=spec, the default) runs exactly the registry's orders and judges
// by the families' own scores; the extended one judges every family alike by
// a fresh score of the model it left on disk, through its Open verb, on the
// file's test rows:
//   regression: the forecast accuracy in which a row whose relative error
//     exceeds 100 % counts 0 instead of being left out
//     (algoutils::StrictForecastaccuracy), so no model wins by failing on
//     the hardest rows;
//   two classes: the share of test rows classified right, at the logistic
//     family's stored decision boundary for its model and at 0.5 for the
//     others (0.5 when the logistic parameter file cannot be read).
// The trees come last in each tie order: they win only when strictly better.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/confusion_matrix.h"
#include "data/dataset.h"
#include "data/test_measures.h"
#include "families/registry/family_registry.h"
#include "train/family_set.h"

namespace train {

inline constexpr std::array kAllRegressionRunOrder = {&families::kLinearGradient, &families::kLinear,
                                                      &families::kSymreg,         &families::kBoosting,
                                                      &families::kRidge,          &families::kTreesRegression};
inline constexpr std::array kAllRegressionTieOrder = {&families::kSymreg, &families::kBoosting,
                                                      &families::kLinearGradient, &families::kRidge,
                                                      &families::kLinear, &families::kTreesRegression};
inline constexpr std::array kAllClassificationRunOrder = {&families::kLogistic, &families::kNeural,
                                                          &families::kTreesTwoClass};
inline constexpr std::array kAllClassificationTieOrder = {&families::kNeural, &families::kLogistic,
                                                          &families::kTreesTwoClass};

families::Order RegressionRunOrder(FamilySet set);
families::Order RegressionTieOrder(FamilySet set);
families::Order ClassificationRunOrder(FamilySet set);
families::Order ClassificationTieOrder(FamilySet set);

// Whether a two-class family learns the rows the orchestrator scaled for the
// standard classifiers (families::ScaleForClassifiers); the trees learn the
// file's own rows, which their predictions take as they are.
bool LearnsScaledRows(const families::FamilyEntry* family);
// Whether a two-class family learns the file's own rows in the extended
// competition: the trees, and the logistic learner (FitArgs::
// logistic_rows_as_given), whose model then takes rows as they are.
bool LearnsFileRows(const families::FamilyEntry* family);

// One family's place in a training.
struct Standing {
  const families::FamilyEntry* family = nullptr;
  std::string model_name;  // empty: the family left no model
  std::string error;       // why it has no score
  double seconds = 0;      // its training
  int tried = 0;           // candidates it tried (modelruns unless the time budget ran out)
  bool scored = false;
  double score = 0;  // the extended competition's measure (see above)
  std::optional<algoutils::RegressionMeasures> regression;
  std::optional<algoutils::ConfusionMatrix> confusion;
  double boundary = 0.5;  // two classes: where the score was taken
};

// family's training verb, timed; its standing (no score yet) is appended.
core::Result<familyio::FamilyOutcome> TrainAndStand(const families::FamilyEntry& family, const base::Dataset& data,
                                                    const familyio::FitArgs& args, std::vector<Standing>& standings);

// Scores every standing that has a model, opened from where (model name
// filled in per family), on the test rows as the file holds them.
void ScoreRegression(std::vector<Standing>& standings, const base::RowMatrix& xtest, const std::vector<double>& ytest,
                     const familyio::ModelRef& where);
void ScoreTwoClass(std::vector<Standing>& standings, const base::RowMatrix& xtest, const std::vector<double>& labels,
                   const familyio::ModelRef& where);

// The score a standing competes with: its score, or failed when it has none.
double CompetingScore(const std::vector<Standing>& standings, const families::FamilyEntry* family, double failed);

}  // namespace train
