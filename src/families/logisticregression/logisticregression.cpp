/*
 * Fits binary logistic classifiers by random search and answers predictions from the stored
 * winner. TrainCandidates reads the tuning values of the last stored model, draws candidate values
 * around them, fits and scores one candidate after another with tryValues, and hands the best to
 * familyio::KeepTheBetter, whose callbacks rescore the stored model and write the files. Open
 * evaluates the stored weights by the same formula that ScoreStored uses. Both rely on one weight
 * layout: theta[0] is the intercept and theta[k + 1] belongs to input k. Training and prediction
 * must also agree on whether rows are scaled to unit length, which the model file records.
 */
#include "families/logisticregression/logisticregression.h"

#include <fmt/printf.h>

#include <cmath>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "core/random.h"
#include "core/training_clock.h"
#include "data/accuracy.h"
#include "data/numeric.h"
#include "data/random_draws.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/logisticregression/model_file.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace logisticregression {
namespace {

// A successful training has found a candidate above 0, so -1 cannot be mistaken for its best
// accuracy.
constexpr double kFailed = -1;

// Prints the error once and returns it with no model name and a tried count of 0, even when some
// candidates had already been fitted.
algoutils::FamilyResult Failed(const core::Status& error) {
  console::ErrorShort("Run Logisticregression - " + error.message());
  return {error, "", kFailed, 0};
}

algoutils::FamilyResult Failed(const std::string& problem) { return Failed(core::Error("Error: logistics - " + problem)); }

// Returns the first reason the rows cannot be used, or nullopt when training may go on. The
// emptiness checks come first because the shape check takes its width from xTrain.front(), which
// needs a row to exist.
std::optional<std::string> DataProblem(base::RowsView xTrain, const std::vector<double>& yTrain, base::RowsView xTest,
                                       const std::vector<double>& yTest, int modelruns) {
  if (xTrain.empty() || xTrain.front().empty()) return "no training rows";
  if (xTest.empty()) return "no test rows";
  if (auto problem = familyio::ShapeProblem(xTrain, yTrain, xTest, yTest, xTrain.front().size(), "labels")) {
    return problem;
  }
  if (modelruns < 1) return fmt::sprintf("modelruns is %d, at least 1 is needed", modelruns);
  return std::nullopt;
}

// The candidate values of one tuning parameter: wide ranges on a first run,
// half the stored value either way later.
std::vector<double> CandidateList(bool firstrun, double low, double high, double stored) {
  // A stored rate of 0.2 gives later candidates between 0.1 and 0.3, so the search narrows around
  // what worked. On a first run the stored argument is ignored.
  return firstrun ? algoutils::RandFloats(low, high, kCandidateValues)
                  : algoutils::RandFloats(0.5 * stored, 1.5 * stored, kCandidateValues);
}

// The accuracy on the test rows (scaled to unit length unless rowsAsGiven)
// of the model an earlier training stored, under its stored decision
// boundary; nullopt when there is none or it cannot classify these rows (it
// then counts as absent).
std::optional<double> ScoreStored(const std::string& modelpath, base::RowsView xTest,
                                  const std::vector<double>& yTest, double decisionBoundary,
                                  const std::string& passphrase, bool rowsAsGiven) {
  auto stored = restoreModel(modelpath, passphrase);
  if (!stored.ok()) {
    // A failed restore has two meanings here: with no file there is simply nothing to compare
    // against, while a file that exists but cannot be opened deserves a warning. Both return
    // nullopt.
    if (core::FileExists(modelpath)) {
      console::WarnShort("Run Logisticregression - the stored model " + modelpath +
                         " cannot be read and counts as absent: " + stored.message());
    }
    return std::nullopt;
  }
  const std::vector<double>* theta = &stored->theta;
  const size_t inputs = xTest.front().size();
  // Four inputs need five weights, the intercept included. This check also keeps the index k + 1
  // in the scoring loop inside theta.
  if (theta->size() != inputs + 1) {
    // The message counts weights without the intercept; the test for an empty theta keeps the
    // unsigned subtraction from wrapping round.
    console::WarnShort(fmt::sprintf(
        "Run Logisticregression - the stored model %s holds %d weights for %d inputs and counts as absent",
        modelpath, theta->size() - (theta->empty() ? 0 : 1), inputs));
    return std::nullopt;
  }
  // The two flags have opposite senses, so equal values mean a mismatch: a model that scales its
  // rows met rows left as given, or the reverse. With one input no row is ever scaled, so either
  // kind of model fits.
  if (ScalesRows(inputs) && stored->scales_rows == rowsAsGiven) {
    console::WarnShort("Run Logisticregression - the stored model " + modelpath + " takes rows " +
                       (stored->scales_rows ? "scaled to unit length" : "as they are") + " and counts as absent");
    return std::nullopt;
  }
  std::vector<double> probabilities;
  probabilities.reserve(xTest.size());
  for (const auto& row : xTest) {
    double z = (*theta)[0];
    for (size_t k = 0; k < row.size(); ++k) z += (*theta)[k + 1] * row[k];
    probabilities.push_back(1 / (1 + std::exp(-z)));
  }
  // Counted by the same function as a new candidate in tryValues, which makes the two accuracies
  // comparable.
  return algoutils::CountConfusion(yTest, probabilities, decisionBoundary).accuracy;
}

// Int63n(549) gives 0 to 548, so the position runs from 1 to 549 and the first value of a list is
// not drawn.
size_t DrawPosition() { return static_cast<size_t>(core::globalrng::Int63n(kCandidateValues - 1)) + 1; }

}  // namespace

// Fits one model and scores it, leaving the choice between candidates to the caller. The first row
// that cannot be predicted ends the trial, so a returned matrix covers all test rows.
core::Result<Trial> tryValues(double learningRate, double regularization, int iterations, double decisionBoundary,
                              base::RowsView xTrain, base::RowsView xTest, const std::vector<double>& yTrain,
                              const std::vector<double>& yTest, const char* method) {
  linear::Logistic model(method, learningRate, regularization, iterations, xTrain.ToLists(), yTrain);
  if (core::Status learned = model.Learn(); !learned.ok()) {
    console::ErrorShort("tryValues Logisticregression - " + learned.message());
    return learned;
  }
  std::vector<double> probabilities;
  probabilities.reserve(xTest.size());
  // One buffer serves all rows: the view yields spans, and each is copied into this vector before
  // it goes to Predict.
  std::vector<double> row;
  for (const std::span<const double> values : xTest) {
    row.assign(values.begin(), values.end());
    auto p = model.Predict(row);
    if (!p.ok()) {
      console::ErrorShort("tryValues Logisticregression - " + p.message());
      return p.status();
    }
    probabilities.push_back(p->front());
  }
  // The model is moved out last, after its predictions are complete; it must not be used below
  // this point.
  return Trial{algoutils::CountConfusion(yTest, probabilities, decisionBoundary), std::move(model)};
}

// Runs the search in order: check the data, read the stored tuning, draw the value lists, fit
// candidates one by one, then compare the winner with the stored model. Nothing is written before
// that last step, so an earlier failure leaves the existing files as they were.
algoutils::FamilyResult TrainCandidates(base::RowsView xTrain, const std::vector<double>& yTrain, base::RowsView xTest,
                            const std::vector<double>& yTest, int modelruns, const std::string& filename,
                            const std::string& models_folder, const std::string& passphrase, const familyio::Deadline& deadline, int newtonSteps, bool rowsAsGiven) {
  console::InfoShort("Run Logisticregression");
  if (auto problem = DataProblem(xTrain, yTrain, xTest, yTest, modelruns)) return Failed(*problem);

  const std::string modelname = modelfiles::ModelName(filename, logisticregression::kModelSuffix);
  const std::string modelpath = modelfiles::PathIn(models_folder, modelname);
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  std::optional<StoredTuning> stored;
  // There are three outcomes: stored values, no file (an empty optional without an error), and a
  // file that cannot be parsed. The last only warns, and the training then goes on as a first run.
  if (auto read = readParams(parampath); read.ok()) {
    stored = *read;
  } else {
    familyio::WarnUnreadableParamFile("Run Logisticregression", parampath, read.message());
  }
  const bool firstrun = !stored.has_value();
  // The zeros of a default StoredTuning do not reach the candidates: on a first run CandidateList
  // uses the fixed ranges and nothing is replayed.
  const StoredTuning tuning = firstrun ? StoredTuning{} : *stored;

  const std::vector<double> rates = CandidateList(firstrun, 0.0001, 1.06459, tuning.learningRate);
  const std::vector<double> penalties = CandidateList(firstrun, 0.001, 0.9459, tuning.regularization);
  const std::vector<double> boundaries = CandidateList(firstrun, 0.01, 1, tuning.decisionBoundary);

  const auto trainingStart = core::TrainingStart();
  // Together with the strict comparison in the loop, starting at 0 means that a candidate with no
  // correct row is not kept, and that of two equal candidates the earlier one wins.
  double bestAccuracy = 0;
  std::optional<std::vector<double>> bestTheta;
  std::string bestTuningLine;
  familyio::CandidateBudget budget(deadline, static_cast<size_t>(modelruns));
  for (int k = 0; k < modelruns; ++k) {
    // Once the budget refuses a candidate, the loop ends and the best so far goes on to the
    // comparison.
    if (!budget.Start(static_cast<size_t>(k))) break;
    console::PrintLine("...Analysing Model " + std::to_string(k + 1));
    // The declarators are evaluated left to right, so the order of the draws is fixed. All three
    // are drawn even when the candidate replays stored values, so the later candidates' positions
    // do not depend on that choice.
    const size_t t = DrawPosition(), u = DrawPosition(), v = DrawPosition();
    // The first candidate of a later training repeats the stored values exactly, so the search
    // starts from the known setting before it tries the neighbourhood.
    const bool replay = k == 0 && !firstrun;
    const bool converged = newtonSteps > 0;
    // A converged fit starts a first training from a moderate penalty and the middle boundary.
    const bool start = converged && k == 0 && firstrun;
    const double rate = replay ? tuning.learningRate : rates[t];
    const double penalty = replay ? tuning.regularization : (start ? kConvergedFirstPenalty : penalties[u]);
    const double boundary = replay ? tuning.decisionBoundary : (start ? kConvergedFirstBoundary : boundaries[v]);
    console::PrintLine(fmt::sprintf(
        "Model %d...Testing parameters %.2f up to 1.0, Learning Rate: %.3f, Regularization: %.3f", k + 1,
        boundaries[v], rates[t], penalties[u]));

    // Without Newton the loop index is the iteration count: with modelruns 4 the fits ascend 250,
    // 1, 2 and 3 times. With Newton the same step limit applies to each candidate.
    auto trial = converged ? tryValues(rate, penalty, newtonSteps, boundary, xTrain, xTest, yTrain, yTest, linear::kNewton)
                           : tryValues(rate, penalty, k, boundary, xTrain, xTest, yTrain, yTest);
    // One failed fit ends the whole training, including the better candidates found before it.
    if (!trial.ok()) return Failed(trial.status());
    const double accuracy = trial->matrix.accuracy;
    console::InfoShort("Run Logisticregression - " +
                       fmt::sprintf("...Accuracy %.3f for Model %d", accuracy, k + 1) + "\n");
    familyio::PrintProgress("logistic regression", k + 1, modelruns, trainingStart);
    if (accuracy > bestAccuracy) {
      bestAccuracy = accuracy;
      // The weights are kept apart from the trial because it is destroyed at the end of this pass.
      bestTheta = trial->model.Theta();
      // The parameter file describes the stored model, so the next training
      // replays the values that produced it.
      bestTuningLine = fmt::sprintf("%.4f,%.4f,%.4f", rate, penalty, boundary);
    }
  }
  // Also reached when the budget let no candidate start, since bestTheta is then still empty.
  if (!bestTheta) return Failed("no candidate classified any test row correctly");

  // The callbacks capture this method's locals by reference, so they must have run before it
  // returns.
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = firstrun,
      .best = bestAccuracy,
      .score_stored = [&] { return ScoreStored(modelpath, xTest, yTest, tuning.decisionBoundary, passphrase, rowsAsGiven); },
      .print = console::InfoShort,
      .first_run_text =
          [&] {
            return "Run Logisticregression First Run Updating Mape and Program with " +
                   fmt::sprintf("Mape=%.3f", bestAccuracy) + " for next run";
          },
      .better_text =
          [&](std::optional<double> storedAccuracy) {
            // When the stored model could not be scored there is no old accuracy, and kNoAccuracy
            // is printed in its place.
            return "Run Logisticregression Found Better Values - Updating Mape and " +
                   fmt::sprintf("Storing program with New Mape=%.3f (Old Mape=%.3f)", bestAccuracy,
                                storedAccuracy.value_or(algoutils::kNoAccuracy)) +
                   " for next run";
          },
      .kept_text =
          [&](double storedAccuracy) {
            return "Run Logisticregression Not updating Mape and Program - older values are better for next run: " +
                   fmt::sprintf("Old Mape=%.3f (New Mape=%.3f)", storedAccuracy, bestAccuracy);
          },
      .write_model =
          [&] {
            // WriteModel asks whether the model scales its rows, the opposite of rowsAsGiven. The
            // error is printed here because the result below carries a fixed text instead.
            const core::Status sealed = WriteModel(modelpath, *bestTheta, passphrase, !rowsAsGiven);
            if (!sealed.ok()) console::ErrorShort("Run Logisticregression - " + sealed.message());
            return sealed;
          },
      .write_params = [&] { return storeParams(parampath, bestAccuracy, bestTuningLine); },
  });
  if (!kept.ok()) return {core::Error("Error: encrypting - logistics"), "", kFailed, budget.TriedCount()};
  return {core::Status::Ok(), modelname, *kept, budget.TriedCount()};
}

// A logistic_steps value above 0 selects Newton fitting. The rows go in unchanged, so
// logistic_rows_as_given must describe what the caller did to them.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(
      TrainCandidates(data.XTrain, data.YTrain, data.XTest, data.YTest, args.modelruns, args.filename, args.models_folder,
          args.passphrase, args.deadline, args.logistic_steps, args.logistic_rows_as_given));
}

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  auto model = modelfiles::ReadThrough<StoredModel>(path, ref.passphrase,
                                                     [&] { return restoreModel(path, ref.passphrase); });
  if (!model.ok()) return model.status();
  // The predictor holds its own copy of the model handle, so it does not depend on the local
  // result after Open returns.
  return familyio::Predictor(
      [model = model.value()](const std::vector<double>& values) -> algoutils::PredictionResult {
        // Scaling works in place on a list of rows, so the caller's values are copied first.
        Rows row{values};
        const std::vector<double>* theta = &model->theta;
        // Must come before the size() - 1 expressions below, which would wrap round for an empty
        // theta.
        if (theta->empty()) return {core::Error("the logistic model holds no parameters"), -1};
        // The number of inputs is taken from the weights and not from the row, so the choice
        // matches the one made in training.
        if (model->scales_rows && ScalesRows(theta->size() - 1)) algoutils::Normalize(row);
        const std::vector<double>& x = row.front();
        // A shorter row passes: with five weights and three values, the last input adds nothing to
        // the sum, as if it were 0.
        if (x.size() + 1 > theta->size()) {
          const std::string message =
              fmt::sprintf("%d input values for a logistic model of %d weights", x.size(), theta->size() - 1);
          console::ErrorShort("Predict Logisticregression - " + message);
          return {core::Error(message), -1};
        }
        double z = (*theta)[0];
        for (size_t k = 0; k < x.size(); ++k) z += (*theta)[k + 1] * x[k];
        const double p = 1 / (1 + std::exp(-z));
        // For example, z = 0 gives 0.5, and a probability of 0.73456 becomes 734.56, then 735,
        // then 0.735.
        return {core::Status::Ok(), std::round(p * 1000) / 1000};
      });
}

}  // namespace logisticregression
