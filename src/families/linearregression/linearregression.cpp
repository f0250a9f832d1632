/*
 * Trains a linear regression model, stores it only when it outscores the one already stored, and
 * opens stored models for prediction. Train passes the dataset to Run, which checks the data,
 * reads the earlier coefficients, fits new ones and scores both on the same test rows with the
 * same searchtuner, so the two accuracies can be compared. Open goes through the process's file
 * cache instead and shares the coefficient file and PredictWithCoefficients with the training
 * side.
 */
#include "families/linearregression/linearregression.h"

#include <fmt/printf.h>

#include <optional>
#include <vector>

#include "core/console.h"
#include "data/accuracy.h"
#include "families/familyio/familyio.h"
#include "families/familyio/row_predictor.h"
#include "families/familyio/stored_model.h"
#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/least_squares.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace linearregression {
namespace {

// The earlier accuracy when no earlier model exists; a new model with any
// usable score beats it.
constexpr double kNoEarlierModel = -9999999;

algoutils::FamilyResult Failed(const std::string& message) {
  console::ErrorShort("Run Linearregression- " + message);
  return {core::Error("Error: Linearregression - " + message), "", -1};
}

// Why the data cannot be trained on, or nullopt when it can.
std::optional<std::string> DataProblem(const base::RowMatrix& inputs, const std::vector<double>& y,
                                       const base::RowMatrix& xtest,
                                       const std::vector<double>& ytest) {
  // Emptiness is tested first because the next line, and later RescoreEarlier, take the front row
  // to learn the width.
  if (inputs.empty() || xtest.empty()) return "training or test rows are empty";
  return familyio::ShapeProblem(inputs, y, xtest, ytest, inputs.front().size());
}

// The stored model's accuracy on the current test rows; kNoEarlierModel when
// there is none, or when it was fitted to another number of inputs.
double RescoreEarlier(const std::string& modelpath, const core::Result<std::vector<double>>& earlier,
                      const base::RowMatrix& xtest, const std::vector<double>& ytest, double searchtuner) {
  // When the earlier model could not be read this stays an empty list, and the failure travels to
  // FreshScore through earlier.status().
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (earlier.ok()) {
    const size_t inputs = xtest.front().size();
    // Equality is needed, not just enough coefficients: PredictWithCoefficients ignores surplus
    // ones, so a model of 3 inputs would otherwise be scored on rows of 2 as if it fitted them.
    if (earlier->size() != inputs + 1) {
      predictions = core::Error(fmt::sprintf("it holds %d coefficients for %d inputs", earlier->size(), inputs));
    } else {
      std::vector<double> values;
      values.reserve(xtest.size());
      std::vector<double> row;
      for (const std::span<const double> test_row : xtest) {
        row.assign(test_row.begin(), test_row.end());
        // Dereferenced without a check because the sizes were matched above; this relies on the
        // test rows all being as wide as the first.
        values.push_back(*PredictWithCoefficients(*earlier, row));
      }
      predictions = std::move(values);
    }
  }
  return familyio::FreshScore("Run Linearregression", modelpath, earlier.status(), predictions, ytest, searchtuner,
                              /*two_row_rule=*/false)
      .value_or(kNoEarlierModel);
}

// The fit's predictions of the rows; empty when the fit holds no coefficients
// although it took the data.
core::Result<std::vector<double>> PredictRows(const LeastSquaresFit& fit, const base::RowMatrix& rows) {
  std::vector<double> predictions;
  // An empty list here is a success, which Run recognises through HasCoefficients. A fit that is
  // not Accepted goes on to the loop instead, where Predict fails on the first row with "not
  // enough data".
  if (fit.Accepted() && !fit.HasCoefficients()) return predictions;
  predictions.reserve(rows.size());
  std::vector<double> row;
  for (const std::span<const double> values : rows) {
    row.assign(values.begin(), values.end());
    ASSIGN_OR_RETURN(const double prediction, fit.Predict(row));
    predictions.push_back(prediction);
  }
  return predictions;
}

}  // namespace

namespace {

algoutils::FamilyResult Run(const base::RowMatrix& inputs, const std::vector<double>& y, const base::RowMatrix& xtestmain,
                            const std::vector<double>& ytest, const std::string& filename, double searchtuner,
                            const std::string& models_folder, const std::string& passphrase) {
  const std::string modelname = modelfiles::ModelName(filename, linearregression::kModelSuffix);
  const std::string modelpath = modelfiles::PathIn(models_folder, modelname);
  console::InfoShort(
      "Run Linearregression- TARN Performing Linear Regression Deep Learning of Data...Models Being Searched "
      "for Best Parameters filepath=" +
      modelpath);
  if (auto problem = DataProblem(inputs, y, xtestmain, ytest)) return Failed(*problem);

  // Read before anything is written, since a winning model goes to the same path. A failure does
  // not stop training; RescoreEarlier turns it into a score.
  auto earlier = ReadModel(modelpath, passphrase);

  auto fit = LeastSquaresFit::Fit(inputs, y);
  if (!fit.ok()) return Failed(fit.message());

  // Both stay at -1 when the fit refuses the data, and as neither is then greater than the other,
  // nothing is written.
  double newaccuracy = -1;
  double earlieraccuracy = -1;
  auto predictions = PredictRows(*fit, xtestmain);
  if (!predictions.ok()) {
    // The solver refused the data (two or fewer rows): neither model is scored.
    console::ErrorShort("predict Linearregression -" + predictions.message());
  } else {
    if (fit->HasCoefficients()) {
      newaccuracy = algoutils::Forecastaccuracy(ytest, *predictions, searchtuner);
    } else {
      // Fewer rows than coefficients: every prediction would be 0 and the
      // stored model would be an empty list, so the new model does not compete.
      console::WarnShort(fmt::sprintf(
          "Run Linearregression- %d training rows cannot fit %d coefficients; the new model is unusable",
          inputs.size(), inputs.front().size() + 1));
      newaccuracy = algoutils::kNoAccuracy;
    }
    earlieraccuracy = RescoreEarlier(modelpath, earlier, xtestmain, ytest, searchtuner);
  }

  // Past this point at least one model has a usable score. A fit without coefficients scores
  // kNoAccuracy, so it then loses to the earlier model and its empty list does not reach
  // WriteModel.
  if (newaccuracy <= algoutils::kNoAccuracy && earlieraccuracy <= algoutils::kNoAccuracy) {
    console::InfoShort("Run Linearregression- Model parameters not updated - model quality too low!");
    return {core::Status::Ok(), modelname, algoutils::kNoAccuracy, 1};
  }
  // Strictly greater, so a tie keeps the stored file: 0.8 against 0.8 writes nothing and reports
  // the earlier model's fresh score.
  if (newaccuracy > earlieraccuracy) {
    console::InfoShort(fmt::sprintf(
        "Run Linearregression- Model parameters updated with new coefficients and MAPE=%.3f", newaccuracy));
    // A failed write gives up the new score too: the result carries the error, an empty model name
    // and -1.
    if (!WriteModel(modelpath, fit->coefficients(), passphrase).ok()) {
      return {core::Error("Error: Cannot write algorithm - Linearregression"), "", -1, 1};
    }
    return {core::Status::Ok(), modelname, newaccuracy, 1};
  }
  console::InfoShort("Run Linearregression- Model parameters not updated - older coefficients are better.");
  return {core::Status::Ok(), modelname, earlieraccuracy, 1};
}

}  // namespace

core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(Run(data.XTrain, data.YTrain, data.XTest, data.YTest, args.filename, args.searchtuner,
                                 args.models_folder, args.passphrase));
}

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  // The lambda holds path and ref by reference, so it is valid only while this call runs. Training
  // calls ReadModel directly and does not take its earlier model from this cache.
  return familyio::PredictorOf(
      modelfiles::ReadThrough<std::vector<double>>(path, ref.passphrase,
                                                   [&] { return ReadModel(path, ref.passphrase); }),
      PredictWithCoefficients, "PredictVanta Linearregression -");
}

}  // namespace linearregression
