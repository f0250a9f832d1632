/*
 * Gives five differently shaped training functions one common signature and lists them in a table
 * that can be walked in training order. Each adapter unpacks the data set and the request into the
 * arguments its family takes. The only value passed from one family to the next is the run count,
 * which the boosting adapter uses and the others ignore.
 */
#include "train/regression_families.h"

#include "families/gradientboost/gradientboost.h"
#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"

namespace train {
namespace {

// The unnamed last parameter is unused; it is there so that the function fits
// RegressionFamily::run.
algoutils::FamilyResult RunLinearGradient(const base::Dataset& d, const TrainingRequest& r, int) {
  return lineargradient::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, r.filename, r.depvar, r.modelruns, r.modelruns,
                             r.searchtuner, r.modelsfolder);
}

algoutils::FamilyResult RunLinear(const base::Dataset& d, const TrainingRequest& r, int) {
  return linearregression::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, r.filename, r.depvar, r.modelruns,
                               r.modelruns, r.searchtuner, r.modelsfolder);
}

// Takes xcols and xtestcols where the linear and ridge adapters pass XTrain and XTest; the targets
// are the same YTrain and YTest.
algoutils::FamilyResult RunSymreg(const base::Dataset& d, const TrainingRequest& r, int) {
  return symreg::Run(d.xcols, d.YTrain, d.xtestcols, d.YTest, r.filename, r.depvar, r.modelruns, r.modelruns,
                     /*simplemode=*/0, r.searchtuner, r.modelsfolder);
}

// Boosting takes the run count that symbolic regression reported.
algoutils::FamilyResult RunBoosting(const base::Dataset& d, const TrainingRequest& r, int previous_runs) {
  // Rungb returns a larger structure, of which only the common result part is handed on.
  return symreg::Rungb(d.xcols, d.YTrain, d.xtestcols, d.YTest, r.filename, r.depvar, r.modelruns, r.modelruns,
                       previous_runs, r.searchtuner, r.modelsfolder)
      .result;
}

algoutils::FamilyResult RunRidge(const base::Dataset& d, const TrainingRequest& r, int) {
  return ridgereg::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, r.filename, r.depvar, r.modelruns, r.searchtuner,
                       r.modelsfolder);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned pointer
// stays valid. It carries no length; callers must stop at kRegressionFamilies.
const RegressionFamily* RegressionFamilies() {
  // Positions must agree with RegressionSlot. Boosting at index 3 directly follows symbolic
  // regression at index 2, which is what makes its previous_runs the symbolic-regression count
  // when the table is walked in order.
  static const RegressionFamily families[kRegressionFamilies] = {
      {"lineargradient", "Linear Gradient", RunLinearGradient},
      {"linearregression", "Linear Regression", RunLinear},
      {"SYMREG", "Gradient Program", RunSymreg},
      {"XGB", "Gradient Boosting", RunBoosting},
      {"Ridge Regressions", "Ridge Regression", RunRidge},
  };
  return families;
}

}  // namespace train
