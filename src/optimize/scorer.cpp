#include "optimize/scorer.h"

#include "core/numtext.h"
#include "data/numeric.h"
#include "modelfiles/names.h"
#include "optimize/opened_model.h"
#include "train/record_reader.h"

namespace tarnoptimize {
namespace {

constexpr double kNoPrediction = -999;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

PredictorFactory DispatchPredictorFactory() { return OpenFamilyPredictor; }

train::Family FamilyForOptimizer(const std::string& name) {
  using namespace modelfiles;
  using train::Family;
  if (Contains(name, kBoostingSuffix) || Contains(name, kSymregSuffix)) return Family::Symreg;
  if (Contains(name, kLogisticSuffix)) return Family::Logistic;
  if (Contains(name, kLinearGradientSuffix)) return Family::LinearGradient;
  if (Contains(name, kNeuralSuffix)) return Family::Neural;
  if (Contains(name, kRidgeSuffix)) return Family::Ridge;
  if (Contains(name, kLinearSuffix)) return Family::Linear;
  return Family::None;
}

bool UsesTargetStatistics(train::Family family) {
  return family != train::Family::Logistic && family != train::Family::Neural;
}

CandidateScorer::CandidateScorer(std::string model_name, int usedeploy, std::string models_folder, double ymean,
                                 double ystd, const PredictorFactory& factory)
    : model_name_(std::move(model_name)), family_(FamilyForOptimizer(model_name_)), ymean_(ymean), ystd_(ystd) {
  if (family_ != train::Family::None) predict_ = factory(family_, model_name_, usedeploy, models_folder);
}

CandidatePrediction CandidateScorer::dovantapredict(const std::string& inputs) const {
  if (family_ == train::Family::None) return {core::Status::Ok(), kNoPrediction};
  if (!predict_) return {core::Error("no prediction entry for " + model_name_), kNoPrediction};
  algoutils::PredictionResult result = predict_(inputs);
  if (!result.error.ok()) return {result.error, kNoPrediction};
  const double prediction = algoutils::ToFixed(result.prediction, 3);
  if (!UsesTargetStatistics(family_)) return {core::Status::Ok(), prediction};
  const train::CheckedPrediction checked = train::CheckPredictionBand(prediction, ymean_, ystd_);
  return {core::Status::Ok(), checked.value, checked.replaced};
}

std::string CandidateScorer::PlausibleBandText() const {
  const train::CheckedPrediction band = train::CheckPredictionBand(ymean_, ymean_, ystd_);
  auto text = [](double value) { return core::FormatV(algoutils::ToFixed(value, 3)); };
  return "target mean " + text(ymean_) + ", plausible band " + text(band.low) + " to " + text(band.high) +
         " (or within 10 % of either bound, and below three times the mean)";
}

}  // namespace tarnoptimize
