/*
 * Binds one model name to its family and predictor, and turns raw row predictions into scores that
 * can be compared. The constructor resolves the family and asks the factory for a predictor once;
 * dovantapredict then runs each row through it, rounds the answer and, for value families, applies
 * the band check with the same mean and spread that PlausibleBandText prints.
 */
#include "optimize/scorer.h"

#include "core/numtext.h"
#include "data/numeric.h"
#include "optimize/opened_model.h"
#include "predict/record_reader.h"

namespace tarnoptimize {
namespace {

constexpr double kNoPrediction = -999;

}  // namespace

PredictorFactory DispatchPredictorFactory(std::string passphrase) {
  return [passphrase = std::move(passphrase)](const families::FamilyEntry& family, const std::string& model_name,
                                              int usedeploy, const std::string& folder) {
    return OpenFamilyPredictor(family, model_name, usedeploy, folder, passphrase);
  };
}

const families::FamilyEntry* FamilyForOptimizer(const std::string& name) {
  return families::FamilyByName(families::kOptimizerOrder, name);
}

bool UsesTargetStatistics(const families::FamilyEntry* family) {
  return family == nullptr || family->answers == families::Answers::kValue;
}

// model_name_ is declared before family_ in the class, so it is already set when the family is
// looked up from it. The lookup must use the member, because the parameter has been moved from.
CandidateScorer::CandidateScorer(std::string model_name, int usedeploy, std::string models_folder, double ymean,
                                 double ystd, const PredictorFactory& factory)
    : model_name_(std::move(model_name)), family_(FamilyForOptimizer(model_name_)), ymean_(ymean), ystd_(ystd) {
  if (family_ != nullptr) predict_ = factory(*family_, model_name_, usedeploy, models_folder);
}

CandidatePrediction CandidateScorer::dovantapredict(const std::string& inputs) const {
  if (family_ == nullptr) return {core::Status::Ok(), kNoPrediction};
  // Calling an empty std::function throws, so a factory that returned none is answered as an error
  // here.
  if (!predict_) return {core::Error("no prediction entry for " + model_name_), kNoPrediction};
  algoutils::PredictionResult result = predict_(inputs);
  if (!result.error.ok()) return {result.error, kNoPrediction};
  // Rounding comes first, so the band is tested on the value that is returned: 1.23456 is checked
  // as 1.235.
  const double prediction = algoutils::ToFixed(result.prediction, 3);
  if (!UsesTargetStatistics(family_)) return {core::Status::Ok(), prediction};
  const predict::CheckedPrediction checked = predict::CheckPredictionBand(prediction, ymean_, ystd_);
  return {core::Status::Ok(), checked.value, checked.replaced};
}

std::string CandidateScorer::PlausibleBandText() const {
  // The band depends only on mean and spread, so the mean serves as a dummy prediction. Mean 10
  // and spread 2 give 7.6 to 12.4.
  const predict::CheckedPrediction band = predict::CheckPredictionBand(ymean_, ymean_, ystd_);
  auto text = [](double value) { return core::FormatV(algoutils::ToFixed(value, 3)); };
  return "target mean " + text(ymean_) + ", plausible band " + text(band.low) + " to " + text(band.high) +
         " (or within 10 % of either bound, and below three times the mean)";
}

}  // namespace tarnoptimize
