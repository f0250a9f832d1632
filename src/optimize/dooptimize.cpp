/*
 * Runs one optimization request from the model record to the stored answer. The training data
 * yields statistics, the request's constraints are merged into them, and the resulting document
 * sets the range of each variable. A first stage scores random candidates over those ranges, and a
 * second one draws again in a narrow band around the first winner. The document is passed from
 * step to step, each stage writing its drawn ranges into it, so the order of the calls matters.
 * Each failure ends the run at once through Failure, before anything is stored.
 */
#include "optimize/dooptimize.h"

#include "core/console.h"
#include "core/console_dump.h"
#include "core/files.h"
#include "core/json.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"
#include "optimize/answer.h"
#include "optimize/candidates.h"
#include "optimize/decimal.h"
#include "optimize/prepared_inputs.h"
#include "optimize/search.h"
#include "optimize/stats_document.h"
#include "optimize/training_stats.h"
#include "predict/model_preparation.h"
#include "predict/record_reader.h"

namespace tarnoptimize {
namespace {

// Handed to the scorer as mean and deviation when the model's family does not use target
// statistics, in which case no statistic file is read.
constexpr double kMissingStatistic = -999;

// Prints an ERROR line and makes it the text for the stream log; body is what
// the client gets (empty unless the failure is worth telling the client).
OptimizeOutcome Failure(const std::string& context, std::string body = "") {
  // Formatted once, so the printed line and the returned one carry the same time stamp.
  std::string line = console::FormatLine(console::Stamp::Short, "ERROR", context);
  console::PrintLine(line);
  return {std::move(body), std::move(line)};
}

std::string ErrorAnswer(const std::string& text) {
  core::json::Json answer;
  answer["ERROR"] = text;
  return core::json::Marshal(answer);
}

// The file must hold one finite number and nothing else, since ParseDecimal accepts no blanks
// around it. UsableStatistic is asked only about a value that was read.
core::Result<double> ReadStatistic(const std::string& folder, const std::string& algokey, const char* suffix) {
  const std::string path = modelfiles::PathIn(folder, algokey + suffix);
  auto text = modelfiles::ReadFileCached(path);
  if (!text.ok()) return text.status();
  double value = 0;
  if (!ParseDecimal(**text, &value) || !predict::UsableStatistic(value))
    return core::Error(path + " does not hold a number: " + console::Excerpt(**text));
  return value;
}

}  // namespace

OptimizeOutcome Dooptimize(const predict::Vantapredict& request, const std::string& tarnhost,
                           const PredictorFactory& factory, const std::string& passphrase) {
  const std::string folder = modelfiles::ModelsFolderOrDefault(request.Fullpathtomodels);
  // Tested before the record is looked up, so a wrong type costs no file access.
  if (request.A1constype > kFactorStretchType) {
    // Only the refinement stage has a centre to draw around.
    const std::string why = "a1constype " + std::to_string(request.A1constype) + " is not a constraint type: use 1, 2 or 3";
    return Failure("Dooptimize - " + why, ErrorAnswer(why));
  }

  console::InfoShort("Dooptimize - Getting Optimal algorithm");
  predict::AlgoRecordInfo info =
      predict::Readinfoalgovanta(request.Algokey, request.Usedeploy, request.Topicid, folder, /*islogistic=*/"");
  if (!info.error.ok()) return Failure("Dooptimize - Getting Optimal algorithm.  Error=" + info.error.message());

  double ymean = kMissingStatistic;
  double ystd = kMissingStatistic;
  if (UsesTargetStatistics(FamilyForOptimizer(info.model_name))) {
    auto mean = ReadStatistic(folder, request.Algokey, modelfiles::kYMeanSuffix);
    if (!mean.ok()) return Failure("Dooptimize - Getting Optimal algorithm.  Error=" + mean.message());
    auto std = ReadStatistic(folder, request.Algokey, modelfiles::kYStdSuffix);
    if (!std.ok()) return Failure("Dooptimize - Getting Optimal algorithm.  Error=" + std.message());
    ymean = *mean;
    ystd = *std;
  }

  const core::Result<std::optional<preparation::Preparation>> prepared =
      predict::ReadModelPreparation(folder, info.model_name, request.Usedeploy, passphrase);
  if (!prepared.ok()) return Failure("Dooptimize - Getting Optimal algorithm.  Error=" + prepared.message());

  CsvRows csv = Readcsv(info.filename, info.depvar);
  if (!csv.error.ok()) {
    // The client is told the reason only when a column is missing; other read errors reach just
    // the console and the stream log.
    return Failure("Dooptimize - Reading training data - " + csv.error.message(),
                   csv.missing_column ? ErrorAnswer(csv.error.message()) : "");
  }
  // The rows are replaced before Getstats sees them, so the ranges and the candidates drawn from
  // them are in the converted form. The same preparation must then wrap the predictor factory
  // below.
  if (prepared->has_value()) {
    core::Result<TextRows> numeric = NumericInputRows(csv.rows, **prepared);
    if (!numeric.ok()) {
      return Failure("Dooptimize - Reading training data - " + numeric.message(), ErrorAnswer(numeric.message()));
    }
    csv.rows = std::move(*numeric);
  }
  console::InfoShort("Dooptimize - Generating stats");
  auto stats = Getstats(csv.rows, info.depvar, request.Stretch, request.Epsilon, request.Usedeploy,
                        request.A1constype);
  if (!stats.ok()) {
    return Failure("Dooptimize - Generating stats - " + stats.message(), ErrorAnswer(stats.message()));
  }
  // Generatevars takes its bounds from this document, so the request's own limits have to be
  // merged in before the first draw.
  std::string doc = checkconstraints(request.Inputdata, *stats);
  console::InfoShort("Dooptimize - Checking constraints");

  Variables first = Generatevars(doc, request.A1constype, request.Stretch, kFirstStageCandidates, "");
  if (!first.error.ok() || first.values.empty()) return Failure("Dooptimize - Generating variables");
  console::InfoShort("Dooptimize - Generating variables - pathtomodels=" + folder);

  const PredictorFactory model_factory = prepared->has_value() ? PreparedFactory(factory, **prepared) : factory;
  // One scorer serves both stages, so their predictions come from the same model and settings.
  CandidateScorer scorer(info.model_name, request.Usedeploy, folder, ymean, ystd, model_factory);
  const StageResult first_stage = BestOfCandidates(first.values, request.Ismin, scorer);
  if (!first_stage.best) return Failure("Dooptimize - Empty prediction array");

  // Takes first.doc and not doc, because its "Min" and "Max" are the ranges the first stage drew
  // from, and the band is cut to them. Epsilon is the percentage: with centre 50, Epsilon 10 and a
  // first range of 0 to 52, the band 45 to 55 becomes 45 to 52.
  Variables refined = Generatevars(first.doc, kRefinementType, request.Epsilon, kRefinementCandidates,
                                   first_stage.best->inputs);
  if (!refined.error.ok() || refined.values.empty()) return Failure("Dooptimize - Generating variables");

  const std::string user_details = UserDetailsJson(request, tarnhost, folder);
  console::InfoShort("Dooptimize - Optimizing...");
  const StageResult refinement = epsilonoptimizemain(refined.values, request.Ismin, scorer);
  // A failed stage is told apart from one that ran but found no winner, and is tested first.
  if (refinement.failed) return Failure("Dooptimize - Cannot generate data for otimization");
  if (!refinement.best) return Failure("Dooptimize - Empty prediction array");
  // The reported optimum is the refinement's own best; the first stage's winner served only as the
  // centre.
  const ScoredCandidate* optimum = &*refinement.best;

  // Names, inputs and document all come from the refinement, so they share one variable order, and
  // the "Constraints" shown are the narrowed ranges.
  std::string answer = AnswerDocument(
      user_details,
      OptimizedValuesJson(request.Ismin, optimum->prediction_text, info.depvar, request.Algokey, refined.names,
                          optimum->inputs),
      refined.doc);
  console::Dump(answer);
  console::InfoShort("Dooptimize - Completed - writing results to DB");
  writetodb(request.Algokey, answer);
  // The second member carries the summary here, in the place where Failure puts its ERROR line.
  return {answer, Summary(request.Ismin, optimum->prediction_text, info.depvar, request.Algokey)};
}

}  // namespace tarnoptimize
