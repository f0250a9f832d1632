#include "families/symreg/boosting_reader.h"

#include "gpboost/gradient_boosting.h"

namespace symreg {
namespace {

class BoostingModel final : public StoredModel {
 public:
  explicit BoostingModel(meta::GradientBoosting model) : model_(std::move(model)) {}
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const override {
    return model_.Predict(X, proba);
  }

 private:
  meta::GradientBoosting model_;
};

}  // namespace

bool BoostingModelAvailable() { return true; }

core::Result<std::shared_ptr<const StoredModel>> ReadBoostingModel(const core::json::Json& model) {
  meta::GradientBoosting gb;
  RETURN_IF_ERROR(gb.UnmarshalJSON(model));
  return std::shared_ptr<const StoredModel>(std::make_shared<BoostingModel>(std::move(gb)));
}

}  // namespace symreg
