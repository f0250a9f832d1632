#include "families/symreg/boosting_reader.h"

#include <vector>

#include "gpboost/gradient_boosting.h"

namespace symreg {
namespace {

class BoostingModel final : public StoredModel {
 public:
  explicit BoostingModel(meta::GradientBoosting model) : model_(std::move(model)) {
    // Laid out once here; a program without a formula fails its predictions
    // anyway, and then no program is laid out.
    for (const Program& program : model_.Programs) {
      if (!program.Op) {
        flat_.clear();
        break;
      }
      flat_.emplace_back(*program.Op);
    }
  }
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const override {
    return model_.Predict(X, proba);
  }
  core::Result<std::vector<double>> PredictRow(const std::vector<double>& row) const override {
    return model_.PredictRow(row, flat_.size() == model_.Programs.size() ? &flat_ : nullptr);
  }

 private:
  meta::GradientBoosting model_;
  std::vector<op::FlatTree> flat_;  // the programs' formulas laid out for single rows
};

}  // namespace

bool BoostingModelAvailable() { return true; }

core::Result<std::shared_ptr<const StoredModel>> ReadBoostingModel(const core::json::Json& model) {
  meta::GradientBoosting gb;
  RETURN_IF_ERROR(gb.UnmarshalJSON(model));
  return std::shared_ptr<const StoredModel>(std::make_shared<BoostingModel>(std::move(gb)));
}

}  // namespace symreg
