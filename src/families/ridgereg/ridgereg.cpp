/*
 * Trains ridge models over many penalties, stores the winner, and predicts from stored
 * coefficients. TrainCandidates checks the rows, decomposes the training matrix once, and lets the
 * workers solve and score candidates against that shared, no longer changing decomposition. The
 * sorted best candidate then goes to familyio::KeepTheBetter with callbacks that score the stored
 * model, word the messages and write both files. Train wraps this for a dataset and passes on only
 * the result. Open reads a model through the file cache and pairs it with PredictWithCoefficients.
 */
#include "families/ridgereg/ridgereg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/numtext.h"
#include "core/random.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/random_draws.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/row_predictor.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/ridgereg/model_file.h"
#include "families/ridgereg/ridge_regression.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace ridgereg {
namespace {

// Bounds for the penalties of a first run, when no stored penalty exists to draw around.
constexpr double kFirstRunPenaltyLow = 0.001;
constexpr double kFirstRunPenaltyHigh = 10.106459;

// Prints the message and returns it as the error, with no candidates, an empty model name and
// accuracy -1.
TrainingOutcome Failed(const std::string& message) {
  console::ErrorShort("Run ridge - " + message);
  return {{}, {core::Error("Error: ridge - " + message), "", -1}};
}

std::optional<std::string> DataProblem(base::RowsView xtrain, const std::vector<double>& ytrain,
                                       base::RowsView xtest, const std::vector<double>& ytest) {
  // This check comes first because front() below needs at least one row on each side.
  if (xtrain.empty() || xtest.empty()) return "training or test rows are empty";
  const bool paired = xtrain.size() == ytrain.size() && xtest.size() == ytest.size();
  // Zero width is reported here only when the row and target counts agree; otherwise ShapeProblem
  // gets the data, so differing counts are not hidden behind this message.
  if (paired && xtrain.front().empty()) return "training rows hold no values";
  return familyio::ShapeProblem(xtrain, ytrain, xtest, ytest, xtrain.front().size());
}

// The width comes from the first row, so rows must be non-empty and equally wide. DataProblem has
// to run before this, since a longer row would write outside the matrix.
Eigen::MatrixXd ToMatrix(base::RowsView rows) {
  Eigen::MatrixXd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.front().size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < rows[i].size(); ++j) {
      m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
    }
  }
  return m;
}

// The coefficients' predictions of the raw rows, as PredictVanta makes them.
std::vector<double> PredictRows(const std::vector<double>& coefficients, base::RowsView rows) {
  std::vector<double> predictions;
  predictions.reserve(rows.size());
  for (const auto& row : rows) {
    double sum = 0;
    // Nothing here checks lengths: coefficients must be at least as long as the row. ScoreStored
    // compares the sizes before it calls this.
    for (size_t j = 0; j < row.size(); ++j) sum += row[j] * coefficients[j];
    predictions.push_back(sum);
  }
  return predictions;
}

// The accuracy of the coefficients on the raw test rows.
double Score(const std::vector<double>& coefficients, base::RowsView xtest, const std::vector<double>& ytest,
             double searchtuner) {
  return familyio::CandidateAccuracy(ytest, PredictRows(coefficients, xtest), searchtuner,
                                     /*measure_two_rows=*/true);
}

// The model an earlier training stored, scored afresh on the test rows.
std::optional<double> ScoreStored(const std::string& modelpath, base::RowsView xtest, const std::vector<double>& ytest,
                                  double searchtuner, const std::string& passphrase) {
  auto model = ReadModel(modelpath, passphrase);
  // Starts as a successful empty list, so when the model cannot be read, model.status() carries
  // the only error into FreshScore.
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (model.ok()) {
    const size_t inputs = xtest.front().size();
    // A stored model may come from training on a different number of columns. With 5 coefficients
    // and 4 inputs this yields an error instead of predictions from mismatched columns.
    predictions = model->size() == inputs
                      ? core::Result<std::vector<double>>(PredictRows(*model, xtest))
                      : core::Error(fmt::sprintf("it holds %d coefficients for %d inputs", model->size(), inputs));
  }
  return familyio::FreshScore("Run ridge", modelpath, model.status(), predictions, ytest, searchtuner,
                              /*two_row_rule=*/true);
}

}  // namespace

TrainingOutcome TrainCandidates(base::RowsView XTrain, const std::vector<double>& YTrain, base::RowsView XTest,
                                  const std::vector<double>& YTest, const std::string& filename,
                                  const std::string& /*depvar*/, int modelruns, double searchtuner,
                                  const std::string& models_folder, const std::string& passphrase, const familyio::Deadline& deadline) {
  console::InfoShort("Run ridge");
  if (auto problem = DataProblem(XTrain, YTrain, XTest, YTest)) return Failed(*problem);
  if (modelruns < 1) return Failed(fmt::sprintf("modelruns is %d, at least 1 is needed", modelruns));

  const std::string modelname = modelfiles::ModelName(filename, ridgereg::kModelSuffix);
  const std::string modelpath = modelfiles::PathIn(models_folder, modelname);
  // The parameter path extends the model path, which ties the two files together by name.
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  const std::optional<familyio::StoredParams> stored = familyio::ReadParamFileOrFirstRun("Run ridge", parampath);
  const bool firstrun = !stored.has_value();

  // Later runs search from half to one and a half times the stored penalty: a stored 2 gives
  // bounds of 1 and 3.
  const std::vector<double> penalties =
      firstrun ? algoutils::RandFloats(kFirstRunPenaltyLow, kFirstRunPenaltyHigh, kCandidatePenalties)
               : algoutils::RandFloats(0.5 * stored->value, 1.5 * stored->value, kCandidatePenalties);

  // Every candidate solves the same training matrix: one decomposition serves all.
  RidgeRegression ridge;
  ridge.X = ToMatrix(XTrain);
  ridge.Y = Eigen::Map<const Eigen::VectorXd>(YTrain.data(), static_cast<Eigen::Index>(YTrain.size()));
  // The status is held back instead of returned at once, because a failure must still use up the
  // first candidate's random draw below.
  const core::Status decomposed = ridge.DecomposeOnce();

  // The penalties are drawn one after the other as a sequential run draws
  // them; the candidates are then solved side by side on the worker pool and
  // taken in the order they were drawn.
  const auto trainingStart = core::TrainingStart();
  const auto count = static_cast<size_t>(modelruns);
  // Sized in full before the workers start, so each one writes to its own slot and no slot moves.
  std::vector<Candidate> candidates(count);
  familyio::CandidateBudget budget(deadline, count);
  const auto draw = [&](size_t k) {
    // Drawn even when candidate 0 goes on to take the stored penalty, so the generator advances by
    // one call per candidate either way.
    const auto u = static_cast<size_t>(core::globalrng::Int63n(kCandidatePenalties - 1));
    // On later runs candidate 0 retries the stored penalty itself. The others take penalties[u +
    // 1], so a draw of 0 picks the second entry and the first is passed over.
    candidates[k].penalty = (k == 0 && !firstrun) ? stored->value : penalties[u + 1];
  };
  if (!decomposed.ok()) {
    // The first candidate fails, after its draw; a sequential run stops there.
    draw(0);
    return Failed(decomposed.message());
  }
  const auto solve = [&](size_t k) {
    // A candidate the budget does not start keeps its penalty but has an empty model and accuracy
    // 0.
    if (!budget.Start(k)) return;
    Candidate& candidate = candidates[k];
    // Solve is const and reads only the held decomposition, which lets workers share ridge without
    // a lock.
    const Eigen::VectorXd coefficients = ridge.Solve(candidate.penalty);
    candidate.model.assign(coefficients.data(), coefficients.data() + coefficients.size());
    candidate.accuracy = Score(candidate.model, XTest, YTest, searchtuner);
  };
  int done = 0;
  const auto report = [&](size_t k) {
    if (!budget.Tried(k)) return;
    const Candidate& candidate = candidates[k];
    console::InfoShort(
        "Run ridge - " +
        fmt::sprintf("Sub-Model %d - Mape:%.5f, Penalty: %.5f", k + 1, candidate.accuracy, candidate.penalty) +
        "\n");
    // Counts reported candidates, not k, so skipped ones do not advance the progress. The counter
    // is a plain int, so report must not run on two threads at once.
    familyio::PrintProgress("ridge", ++done, modelruns, trainingStart);
  };
  if (core::Status ran = core::workers::ParallelFor(count, draw, solve, report); !ran.ok()) {
    return Failed(ran.message());
  }
  // Must come before the sort: an unsolved candidate's accuracy of 0 would rank above a solved one
  // with a negative accuracy.
  budget.KeepTried(candidates);

  familyio::SortBestFirst(candidates);
  // A reference into candidates, used by the callbacks below, so the vector must stay unchanged
  // until KeepTheBetter has returned.
  const Candidate& best = candidates.front();
  console::PrintLine("Best Ridge Mape: " + core::FormatV(best.accuracy) + " " + core::FormatV(best.penalty));

  const auto tuning = [&] { return fmt::sprintf("Penalty=%.3f, Mape=%.3f", best.penalty, best.accuracy); };
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = firstrun,
      .best = best.accuracy,
      .storable = best.accuracy > algoutils::kNoAccuracy,
      .score_stored = [&] { return ScoreStored(modelpath, XTest, YTest, searchtuner, passphrase); },
      .print = console::InfoShort,
      .first_run_text = [&] { return "Run Ridge First Run Updating Mape and Alpha to " + tuning() + " for next run"; },
      .better_text =
          [&](std::optional<double>) {
            return "Run Ridge Found Better Values - Updating Mape and Alpha to " + tuning() + " for next run";
          },
      .kept_text =
          [&](double storedmape) {
            // Dereferences stored, so this text may be requested only when a parameter file was
            // read.
            return "Run Ridge Not updating Mape and Alpha older values better for next run: " +
                   fmt::sprintf("Penalty=%.3f, Mape=%.3f", stored->value, storedmape);
          },
      .write_model =
          [&] {
            const core::Status written = WriteProgram(modelpath, best.model, passphrase);
            // The detailed reason is printed here because the caller's result carries only the
            // general write error below.
            if (!written.ok()) console::ErrorShort("Run ridge - " + written.message());
            return written;
          },
      .write_params = [&] { return familyio::WriteParamFile(parampath, "penalty", best.penalty, best.accuracy); },
  });
  if (!kept.ok()) return {{}, {core::Error("Error: Cannot write algorithm - rdg"), "", -1, budget.TriedCount()}};
  // Moving candidates leaves best dangling in meaning, so nothing after this point may read it;
  // the remaining values do not depend on it.
  return {std::move(candidates), {core::Status::Ok(), modelname, *kept, budget.TriedCount()}};
}

core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(TrainCandidates(data.XTrain, data.YTrain, data.XTest, data.YTest, args.filename,
                                               args.depvar, args.modelruns, args.searchtuner, args.models_folder,
                                               args.passphrase, args.deadline)
                                 .result);
}

core::Result<double> PredictWithCoefficients(const std::vector<double>& coefficients,
                                             const std::vector<double>& values) {
  // Keeps the loop from reading past the coefficients. Fewer values are accepted and the missing
  // ones count as 0: coefficients 2, 3, 5 with values 1, 4 give 2 + 12 = 14.
  if (values.size() > coefficients.size()) {
    return core::Error(
        fmt::sprintf("%d input values for a model of %d coefficients", values.size(), coefficients.size()));
  }
  double sum = 0;
  for (size_t i = 0; i < values.size(); ++i) sum += values[i] * coefficients[i];
  return sum;
}

// The reading callback captures path and ref by reference, so it may run only while this call
// lasts.
core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  return familyio::PredictorOf(
      modelfiles::ReadThrough<std::vector<double>>(path, ref.passphrase,
                                                   [&] { return ReadModel(path, ref.passphrase); }),
      PredictWithCoefficients, "PredictVanta ridge - ");
}

}  // namespace ridgereg
