/*
 * Trains model families one at a time and then judges the models they left on disk by one common
 * measure on the same test rows. TrainAndStand appends a Standing holding the model name or the
 * error. ScoreRegression or ScoreTwoClass later reopens each named model and fills in score and
 * scored, and CompetingScore looks the result up by family. Training must therefore come before
 * scoring, and scoring before the comparison. Families are told apart by the address of their
 * registry entry, so a copied entry would match nothing.
 */
#include "train/extended_competition.h"

#include <chrono>
#include <cmath>

#include "data/accuracy.h"
#include "data/data_budget.h"
#include "families/logisticregression/model_file.h"
#include "modelfiles/names.h"

namespace train {
namespace {

// The neural network's and the trees' boundary: from this probability on, class 1.
constexpr double kDefaultBoundary = 0.5;

// The model's answers for the rows, or why it cannot give them.
core::Result<std::vector<double>> PredictRows(const Standing& standing, const base::RowMatrix& rows,
                                              familyio::ModelRef ref) {
  // ref is a copy, so the name and echo set here do not reach the next family's call.
  ref.model_name = standing.model_name;
  ref.echo = false;
  // A family with a batch opener answers all rows in one call; the others are opened once and then
  // asked row by row.
  if (standing.family->open_rows != nullptr) {
    auto batch = standing.family->open_rows(ref);
    if (!batch.ok()) return batch.status();
    return (*batch)(rows);
  }
  auto predictor = standing.family->open(ref);
  if (!predictor.ok()) return predictor.status();
  std::vector<double> answers;
  answers.reserve(rows.size());
  std::vector<double> values;
  for (const std::span<const double> row : rows) {
    // The predictor takes a vector, not a span; refilling the same one avoids an allocation per
    // row.
    values.assign(row.begin(), row.end());
    const algoutils::PredictionResult answer = (*predictor)(values);
    // One failed row gives up the whole family: a score over fewer rows would not be comparable
    // with the others.
    if (!answer.error.ok()) return answer.error;
    answers.push_back(answer.prediction);
  }
  return answers;
}

// The logistic family's parameter file describes its stored model, with the
// boundary that model was judged at.
double BoundaryOf(const Standing& standing, const familyio::ModelRef& where) {
  if (standing.family != &families::kLogistic) return kDefaultBoundary;
  const std::string path = modelfiles::ModelPath(where.models_folder, standing.model_name, 0) + modelfiles::kParamSuffix;
  auto tuning = logisticregression::readParams(path);
  // Both a failed read and a read that yields no parameters fall back to 0.5.
  if (!tuning.ok() || !tuning->has_value()) return kDefaultBoundary;
  return (*tuning)->decisionBoundary;
}

// Runs measure on the answers of each standing that has a model. A family that cannot be opened or
// fails on a row only gets its error text, and the loop goes on to the next.
template <typename Measure>
void ScoreEach(std::vector<Standing>& standings, const base::RowMatrix& xtest, const familyio::ModelRef& where,
               Measure measure) {
  for (Standing& standing : standings) {
    if (standing.model_name.empty()) {
      // The training's own error is kept; this text is for a training that succeeded without
      // naming a model.
      if (standing.error.empty()) standing.error = "no model";
      continue;
    }
    auto answers = PredictRows(standing, xtest, where);
    if (!answers.ok()) {
      standing.error = answers.message();
      continue;
    }
    measure(standing, *answers);
  }
}

}  // namespace

families::Order RegressionRunOrder(FamilySet set) {
  return set == FamilySet::kAll ? families::Order(kAllRegressionRunOrder) : families::Order(families::kRegressionRunOrder);
}
families::Order RegressionTieOrder(FamilySet set) {
  return set == FamilySet::kAll ? families::Order(kAllRegressionTieOrder) : families::Order(families::kRegressionTieOrder);
}
families::Order ClassificationRunOrder(FamilySet set) {
  return set == FamilySet::kAll ? families::Order(kAllClassificationRunOrder)
                                : families::Order(families::kClassificationRunOrder);
}
families::Order ClassificationTieOrder(FamilySet set) {
  return set == FamilySet::kAll ? families::Order(kAllClassificationTieOrder)
                                : families::Order(families::kClassificationTieOrder);
}

bool LearnsScaledRows(const families::FamilyEntry* family) { return family != &families::kTreesTwoClass; }
// The two questions are not opposites: the logistic family answers true to both, the trees only to
// this one, and the network only to LearnsScaledRows.
bool LearnsFileRows(const families::FamilyEntry* family) {
  return !LearnsScaledRows(family) || family == &families::kLogistic;
}

core::Result<familyio::FamilyOutcome> TrainAndStand(const families::FamilyEntry& family, const base::Dataset& data,
                                                    const familyio::FitArgs& args, std::vector<Standing>& standings) {
  const auto started = std::chrono::steady_clock::now();
  core::Result<familyio::FamilyOutcome> result = family.train(data, args);
  base::ReturnFreedMemory();  // what the family held, for the next one
  Standing standing;
  // Only the pointer is stored, so family must outlive standings.
  standing.family = &family;
  standing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (result.ok()) {
    standing.model_name = result->model_name;
    standing.tried = result->runs;
  } else {
    standing.error = result.message();
  }
  standings.push_back(std::move(standing));
  return result;
}

void ScoreRegression(std::vector<Standing>& standings, const base::RowMatrix& xtest, const std::vector<double>& ytest,
                     const familyio::ModelRef& where) {
  ScoreEach(standings, xtest, where, [&](Standing& standing, const std::vector<double>& answers) {
    standing.regression = algoutils::MeasureRegression(ytest, answers);
    standing.score = standing.regression->strict;
    // kNoAccuracy marks an accuracy that could not be computed; only a value above it may compete.
    standing.scored = standing.score > algoutils::kNoAccuracy;
    if (!standing.scored) standing.error = "no test row has a relative error";
  });
}

void ScoreTwoClass(std::vector<Standing>& standings, const base::RowMatrix& xtest, const std::vector<double>& labels,
                   const familyio::ModelRef& where) {
  ScoreEach(standings, xtest, where, [&](Standing& standing, const std::vector<double>& answers) {
    standing.boundary = BoundaryOf(standing, where);
    standing.confusion = algoutils::CountConfusion(labels, answers, standing.boundary);
    standing.score = standing.confusion->accuracy;
    // A NaN compares false with every number and would upset the ranking, so it is turned into a
    // missing score here.
    standing.scored = !std::isnan(standing.score);
    if (!standing.scored) standing.error = "no test rows";
  });
}

// A family without a standing also gets failed, so failed must lie below every real score for such
// a family to lose.
double CompetingScore(const std::vector<Standing>& standings, const families::FamilyEntry* family, double failed) {
  for (const Standing& standing : standings) {
    if (standing.family == family) return standing.scored ? standing.score : failed;
  }
  return failed;
}

}  // namespace train
