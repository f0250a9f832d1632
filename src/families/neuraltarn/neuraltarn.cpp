/*
 * Searches for a network with one hidden layer by training randomly drawn candidates side by side,
 * and serves predictions from the stored winner. TrainCandidates prepares each candidate's draws
 * in order, trains on the worker pool, reports in order, sorts the candidates and lets
 * familyio::KeepTheBetter compare the best with the stored model. The state they share is the
 * process-wide random generator: PassOverCandidateDraws must consume exactly what
 * TrainOneCandidate consumes, or later candidates would change. Open keeps the network in a
 * KeptNetwork that several threads can evaluate, and scales rows as the training rows were scaled.
 */
#include "families/neuraltarn/neuraltarn.h"

#include <fmt/printf.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/random.h"
#include "core/random_thread.h"
#include "core/syserror.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/confusion_matrix.h"
#include "data/numeric.h"
#include "data/random_draws.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/neuraltarn/model_file.h"
#include "modelfiles/file_cache.h"
#include "nn/cortex/initializer.h"
#include "nn/training/sgd.h"
#include "nn/training/trainer.h"

namespace neuraltarn {
namespace {

using cortex::training::Example;
using cortex::training::Examples;

constexpr double kFailed = -1;

// The list of candidates stays empty and the tried count is 0; the printed line carries the same
// text as the returned error.
TrainingOutcome Failed(const core::Status& error) {
  console::Error("Run neuraltarn - " + error.message());
  return {{}, {error, "", kFailed, 0}};
}

TrainingOutcome Failed(const std::string& problem) { return Failed(core::Error("Error: nn - " + problem)); }

// Returns the first problem found, or nullopt. The input count comes from the first row of XTrain,
// so that row is checked before the shapes of xall and xtest are compared with its width.
std::optional<std::string> DataProblem(base::RowsView xall, const std::vector<double>& yall, base::RowsView xtest,
                                       const std::vector<double>& ytest, base::RowsView XTrain, int modelruns) {
  if (XTrain.empty() || XTrain.front().empty()) return "no training rows to take the number of inputs from";
  if (xall.empty()) return "no training rows";
  if (xtest.empty()) return "no test rows";
  if (auto problem = familyio::ShapeProblem(xall, yall, xtest, ytest, XTrain.front().size())) return problem;
  if (modelruns < 1) return fmt::sprintf("modelruns is %d, at least 1 is needed", modelruns);
  return std::nullopt;
}

// Pairs row i with y[i], so y needs at least as many entries as x has rows; DataProblem checks
// this beforehand. The target is a list of one because the network has one output.
Examples MakeExamples(base::RowsView x, const std::vector<double>& y) {
  Examples examples;
  examples.reserve(x.size());
  for (size_t i = 0; i < x.size(); ++i) examples.push_back(Example{std::vector<double>(x[i].begin(), x[i].end()), {y[i]}});
  return examples;
}

// One candidate's tuning values; only the weight law and the hidden size
// shape the network, the others are recorded.
struct Tuning {
  double rate = 0, momentum = 0, alpha = 0, spread = 0, mean = 0;
  int hidden = 0;

  // The order of the fields is the file format: StoredValues and DrawLists read them back by
  // position. Four decimals are kept, so a spread of 0.12346 is replayed later as 0.1235.
  std::string Line() const {
    return fmt::sprintf("%.4f,%.4f,%.4f,%.4f,%.4f,%d", rate, momentum, alpha, spread, mean, hidden);
  }
};

// The five lists of doubles have equal length, which lets DrawTuning use one position for all of
// them. The hidden sizes have a length of their own.
struct CandidateLists {
  std::vector<double> rate, momentum, alpha, spread, mean;
  std::vector<int> hidden;  // every size once, in random order
};

// Without stored values the ranges are wide and fixed; with them each list covers half to one and
// a half times the stored value.
CandidateLists DrawLists(const std::optional<StoredTuning>& stored) {
  CandidateLists lists;
  if (!stored) {
    lists.rate = algoutils::RandFloats(0.05, 10.959, kCandidateValues);
    lists.momentum = algoutils::RandFloats(0.0025, 0.91759, kCandidateValues);
    lists.alpha = algoutils::RandFloats(0.0001, 0.001, kCandidateValues);
    lists.spread = algoutils::RandFloats(0.001, 0.31, kCandidateValues);
    lists.mean = algoutils::RandFloats(0, 0.41, kCandidateValues);
    lists.hidden = algoutils::RandInts(3, 100);
    return lists;
  }
  const std::vector<double>& s = stored->values;
  // This order must match the order of the stored values, and so that of Tuning::Line. A stored
  // rate of 2 gives new rates between 1 and 3.
  std::vector<double>* targets[] = {&lists.rate, &lists.momentum, &lists.alpha, &lists.spread, &lists.mean};
  for (size_t i = 0; i < 5; ++i) *targets[i] = algoutils::RandFloats(0.5 * s[i], 1.5 * s[i], kCandidateValues);
  // A hidden layer needs a neuron: sizes that would round down to none are left out.
  const int low = std::max(1, static_cast<int>(0.5 * s[5]));
  // A stored size of 10 asks for sizes from 5 to 15. A stored size of 1 gives the limits 1 and 1,
  // where half of it alone would have given 0.
  lists.hidden = algoutils::RandInts(low, static_cast<int>(1.5 * s[5]));
  return lists;
}

// Takes rate, momentum, alpha, spread and mean from one shared position, so these values stay
// together as drawn, and the hidden size from a second position.
Tuning DrawTuning(const CandidateLists& lists) {
  const auto b = static_cast<size_t>(core::globalrng::Int63n(kCandidateValues - 1)) + 1;
  // Position 0 of the hidden sizes is skipped, as for the other lists, unless
  // it is the only one.
  const int sizes = static_cast<int>(lists.hidden.size());
  // With a single size there is no range to draw from, so position 0 is taken and the generator is
  // not used.
  const auto c = sizes >= 2 ? static_cast<size_t>(core::globalrng::Int63n(sizes - 1)) + 1 : 0;
  return {lists.rate[b], lists.momentum[b], lists.alpha[b], lists.spread[b], lists.mean[b], lists.hidden[c]};
}

// The counterpart of Tuning::Line. readparams has already ensured six values and a size that fits
// an int.
Tuning StoredValues(const StoredTuning& stored) {
  const std::vector<double>& s = stored.values;
  return {s[0], s[1], s[2], s[3], s[4], static_cast<int>(s[5])};
}

constexpr double kFitShare = 0.75;  // of the training examples; the rest validate

// Both the training and the pass over its draws build their networks from this one configuration,
// which keeps the number of initial weights the same in both.
cortex::Config CandidateConfig(const Tuning& tuning, int inputs, ModeChoice mode) {
  cortex::Config config;
  config.Inputs = inputs;
  // For 8 inputs and a hidden size of 20 the layout is 8, 20, 1.
  config.Layout = {inputs, tuning.hidden, 1};
  config.Activation = mode.activation;
  config.Mode = mode.mode;
  // The spread comes first and the mean second.
  config.Weight = cortex::NewNormal(tuning.spread, tuning.mean);
  config.Bias = true;
  return config;
}

// Draws from the generator in three steps: the initial weights, the split, then the shuffles
// during training. A new, removed or moved draw here needs the same change in
// PassOverCandidateDraws.
core::Result<Candidate> TrainOneCandidate(const Tuning& tuning, int inputs, ModeChoice mode,
                                    const Examples& training, const Examples& test,
                                    const std::vector<double>& ytest, int epochs) {
  ASSIGN_OR_RETURN(cortex::Neural net, cortex::NewNeural(CandidateConfig(tuning, inputs, mode)));

  // The solver's settings are fixed; the drawn rate, momentum and alpha are
  // only recorded.
  cortex::training::OnlineTrainer trainer(
      std::make_unique<cortex::training::SGD>(cortex::training::SGDSettings{0.05, 0.000001, 0.1, true}), kVerbosity);
  // The validation part goes to the trainer; the score below is taken on the test examples.
  auto [fit, validation] = cortex::training::Split(training, kFitShare);
  RETURN_IF_ERROR(trainer.Train(net, fit, validation, epochs));
  // Despite its name, mape holds the accuracy on the test rows, so higher is better.
  const double mape = ClassifiedShare(test, net, ytest);
  // The network is moved only after it has been scored.
  return Candidate{std::move(net), mape, tuning.Line()};
}

// The draws TrainCandidate makes, in its order, with nothing trained: the
// initial weights, the split and every epoch's shuffle. A candidate that
// cannot be built draws no further, and fails when it is trained.
void PassOverCandidateDraws(const Tuning& tuning, int inputs, ModeChoice mode, const Examples& training,
                            int epochs) {
  if (!cortex::NewNeural(CandidateConfig(tuning, inputs, mode)).ok()) return;
  // The split is really made, because it draws, and the size of its first part is what the
  // shuffles depend on.
  const size_t fit = cortex::training::Split(training, kFitShare).first.size();
  cortex::training::OnlineTrainer::PassOverDraws(fit, epochs);
}

// Creates the models folder; one that exists already is fine.
core::Status MakeFolder(const std::string& folder) {
  // Only the last folder of the path is created; a missing parent is an error.
  if (::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return core::Status::Ok();
  const std::string reason = core::OsErrorText("mkdir " + folder, errno);
  console::Error("Run neuraltarn - " +
                 fmt::sprintf("Message: Cannot create directory: %s, resulting error: %s", folder, reason));
  return core::Error("Error: Cannot create directory: Models or Deploy");
}

// The network's output for each test row, to three decimals.
std::vector<double> RoundedOutputs(const Examples& test, cortex::Neural& net) {
  std::vector<double> outputs;
  outputs.reserve(test.size());
  for (const Example& example : test) {
    const std::vector<double> output = net.Predict(example.Input);
    // A network without outputs counts as 0. Rounding comes before the comparison with
    // kClassOneFrom, so 0.4996 is judged as 0.5.
    outputs.push_back(algoutils::ToFixed(output.empty() ? 0 : output.front(), 3));
  }
  return outputs;
}

// The network an earlier training stored, scored afresh on the test rows as
// a candidate is scored; nullopt when there is none or it cannot take
// these rows.
std::optional<double> ScoreStored(const std::string& modelpath, const Examples& test,
                                  const std::vector<double>& ytest,
                                  const std::string& passphrase) {
  auto net = readModel(modelpath, passphrase);
  // Starts as a success with no values, so that a model that could not be read is reported through
  // net.status() alone.
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (net.ok()) {
    const size_t inputs = static_cast<size_t>(net->Config.Inputs);
    // A model trained on another number of columns is turned into an error with both widths,
    // before any row is predicted.
    if (!test.empty() && test.front().Input.size() != inputs) {
      predictions = core::Error(
          fmt::sprintf("it takes %d inputs, the rows hold %d", inputs, test.front().Input.size()));
    } else {
      predictions = RoundedOutputs(test, *net);
    }
  }
  // The outputs are rounded and classified exactly as ClassifiedShare does for a new candidate, so
  // old and new accuracy can be compared directly.
  return familyio::FreshScoreBy("Run neuraltarn", modelpath, net.status(), predictions,
                                [&](const std::vector<double>& outputs) {
                                  return algoutils::CountConfusion(ytest, outputs, kClassOneFrom).accuracy;
                                });
}

}  // namespace

// Numbers other than 1 to 4 fall back to the default mode without an activation. Train passes 1.
ModeChoice ModeFor(int mode) {
  switch (mode) {
    case 1: return {cortex::ModeBinary, cortex::ActivationSigmoid};
    case 2: return {cortex::ModeMultiClass, cortex::ActivationSigmoid};
    case 3: return {cortex::ModeMultiLabel, cortex::ActivationSigmoid};
    case 4: return {cortex::ModeRegression, cortex::ActivationSigmoid};
    default: return {cortex::ModeDefault, cortex::ActivationNone};
  }
}

// Works in stages: check the data, read the stored tuning, train the candidates in parallel, sort
// them, make the folder and keep the better model. The model and parameter files are touched in
// the last stage only, so a failed candidate leaves them as they were.
TrainingOutcome TrainCandidates(base::RowsView xall, const std::vector<double>& yall, base::RowsView xtest,
                    const std::vector<double>& ytest, base::RowsView XTrain, const std::string& filename,
                    const std::string& /*depvar*/, int modelruns, int /*totruns*/, int mode,
                    double /*searchtuner*/, const std::string& models_folder, const std::string& passphrase,
                    const familyio::Deadline& deadline, int epochs, int full_width, int min_epochs) {
  console::Info("Run neuraltarn");
  console::Info("Run neuraltarn TARN Performing Deep Neural Net Analysis");
  if (auto problem = DataProblem(xall, yall, xtest, ytest, XTrain, modelruns)) return Failed(*problem);

  const std::string modelname = modelfiles::ModelName(filename, neuraltarn::kModelSuffix);
  const std::string modelpath = modelfiles::PathIn(models_folder, modelname);
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  std::optional<StoredTuning> stored;
  // No file and an unreadable file both leave stored empty, which selects the wide ranges and
  // makes this a first run; only the unreadable one is warned about.
  if (auto read = readparams(parampath); read.ok()) {
    stored = *read;
  } else {
    familyio::WarnUnreadableParamFile("Run neuraltarn", parampath, read.message());
  }

  const Examples training = MakeExamples(xall, yall);
  const Examples test = MakeExamples(xtest, ytest);
  const int inputs = static_cast<int>(XTrain.front().size());
  const CandidateLists lists = DrawLists(stored);
  const ModeChoice modeChoice = ModeFor(mode);

  // Each candidate draws its tuning and then its weights, split and shuffles
  // from the process-wide generator, where the candidate before it left off.
  // So that they can train side by side on the worker pool, every candidate's
  // draws are first passed over in order, the candidate keeping a copy of the
  // generator as it found it; each then trains drawing from its copy, and the
  // candidates are taken in order: the same networks as training them one
  // after the other.
  const auto trainingStart = core::TrainingStart();
  const auto count = static_cast<size_t>(modelruns);
  // The vectors are sized before the work starts and indexed by candidate, so workers write to
  // separate elements and nothing is reallocated under them.
  std::vector<Tuning> tunings(count);
  std::vector<int> candidate_epochs(count, epochs);
  std::vector<core::Rng> starts(count);
  std::vector<core::Result<Candidate>> trained;
  trained.reserve(count);
  // Each slot starts as an error, so a candidate that was skipped cannot pass for a trained one.
  for (size_t l = 0; l < count; ++l) trained.emplace_back(core::Error("not trained"));
  // Holds the first failure in candidate order, since report sets it once and then returns early.
  std::optional<core::Status> failure;
  familyio::CandidateBudget budget(deadline, count);
  int done = 0;
  const auto draw = [&](size_t l) {
    core::globalrng::InOneStretch([&] {
      tunings[l] = DrawTuning(lists);
      // The stored values replace a tuning that was drawn all the same, so replaying them does not
      // skip that draw.
      if (l == 0 && stored) tunings[l] = StoredValues(*stored);
      // Must be known before the draws are passed over, because the number of epochs decides how
      // many shuffles there are.
      candidate_epochs[l] = CandidateEpochs(epochs, tunings[l].hidden, full_width, min_epochs);
      // The copy has to be taken here, after the tuning and before the pass: the candidate's
      // weights, split and shuffles then start from this state, while the shared generator moves
      // on past them.
      starts[l] = core::globalrng::Copy();
      PassOverCandidateDraws(tunings[l], inputs, modeChoice, training, candidate_epochs[l]);
    });
  };
  const auto train = [&](size_t l) {
    // A candidate refused by the budget keeps its placeholder error, which is dropped later and
    // not treated as a failure.
    if (!budget.Start(l)) return;
    // Redirects this thread's draws to the candidate's own copy, so it must stay in scope until
    // the training below is finished.
    core::globalrng::ThisThreadDraws own(starts[l]);
    trained[l] = TrainOneCandidate(tunings[l], inputs, modeChoice, training, test, ytest, candidate_epochs[l]);
  };
  const auto report = [&](size_t l) {
    // Nothing more is reported after a failure, and a candidate that was never tried is passed
    // over in silence.
    if (failure || !budget.Tried(l)) return;
    if (!trained[l].ok()) {
      failure = trained[l].status();
      return;
    }
    console::Info("Run neuraltarn - " + fmt::sprintf("MODEL %d - MAPE: %.3f", l + 1, trained[l]->accuracy) + "\n\n");
    familyio::PrintProgress("network", ++done, modelruns, trainingStart);
  };
  // For a given candidate, draw must have finished before train reads its tuning, epochs and
  // generator copy.
  if (core::Status ran = core::workers::ParallelFor(count, draw, train, report); !ran.ok()) return Failed(ran);
  // A single failed candidate fails the whole training, even when others succeeded.
  if (failure) return Failed(failure->message());
  std::vector<Candidate> candidates;
  candidates.reserve(count);
  // Must come before the loop, which takes the value of each remaining slot; an untried one holds
  // only an error.
  budget.KeepTried(trained);
  for (core::Result<Candidate>& candidate : trained) candidates.push_back(std::move(candidate).value());
  familyio::SortBestFirst(candidates);
  // This refers into candidates, so the list must not change while the callbacks below use it.
  // front() needs at least one tried candidate.
  const Candidate& best = candidates.front();

  // The folder must exist before the callbacks write into it.
  if (core::Status made = MakeFolder(models_folder); !made.ok()) return {{}, {made, "", kFailed, modelruns}};

  // A best accuracy that is not above kNoAccuracy is marked as not storable. The callbacks use
  // locals by reference and must have run before this method returns.
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = !stored,
      .best = best.accuracy,
      .storable = best.accuracy > algoutils::kNoAccuracy,
      .score_stored = [&] { return ScoreStored(modelpath, test, ytest, passphrase); },
      .print = console::Info,
      .first_run_text =
          [&] {
            return "Run neuraltarn First Run Updating Mape and Program with " +
                   fmt::sprintf("Mape=%.3f", best.accuracy) + " for next run";
          },
      .better_text =
          [&](std::optional<double> storedmape) {
            // kNoAccuracy stands in for the old value when the stored model could not be scored.
            return "Run neuraltarn Found Better Values - Updating Mape and " +
                   fmt::sprintf("Storing program with New Mape=%.3f (Old Mape=%.3f)", best.accuracy,
                                storedmape.value_or(algoutils::kNoAccuracy)) +
                   " for next run";
          },
      .kept_text =
          [&](double storedmape) {
            return "Run neuraltarn Not updating Mape and Program - older values are better for next run: " +
                   fmt::sprintf("Old Mape=%.3f (New Mape=%.3f)", storedmape, best.accuracy);
          },
      .write_model =
          [&] {
            // Printed here because the result returned below replaces the error with a fixed text.
            const core::Status written = writeProgram(modelpath, best.model, passphrase);
            if (!written.ok()) console::Error("Run neuraltarn - " + written.message());
            return written;
          },
      .write_params = [&] { return storeparams(parampath, best.accuracy, best.inputsbuf); },
  });
  if (!kept.ok()) return {{}, {core::Error("Error: Cannot write algorithm - nn"), "", kFailed, budget.TriedCount()}};
  // Moving the list ends the use of best; the result therefore takes its accuracy from kept.
  return {std::move(candidates), {core::Status::Ok(), modelname, *kept, budget.TriedCount()}};
}

// Adapts the dataset and arguments to TrainCandidates and passes on its result without the list of
// candidates.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  constexpr int kBinaryNetwork = 1;
  base::RowMatrix all = data.XTrain;
  // The test rows follow the training rows, so data.y must hold the targets in that same order.
  for (const std::span<const double> row : data.XTest) all.Append(row);
  // An epochs argument of 0 or less means kEpochs, and a larger one is cut down to kEpochs.
  return familyio::OutcomeOf(TrainCandidates(all, data.y, data.XTest, data.YTest, data.XTrain, args.filename, args.depvar,
                                 args.modelruns, 0, kBinaryNetwork, args.searchtuner, args.models_folder,
                                 args.passphrase, args.deadline, args.epochs > 0 ? std::min(args.epochs, kEpochs) : kEpochs,
                                 args.network_full_width, args.network_min_epochs)
                                 .result);
}

// Gives wide layers fewer epochs in proportion to their size. With 100 epochs, full_width 20 and
// min_epochs 10, a hidden size of 50 gets 100 * 20 / 50 = 40, and a size of 400 would get 5 but is
// raised to 10. The result does not exceed epochs, even when min_epochs does.
int CandidateEpochs(int epochs, int hidden, int full_width, int min_epochs) {
  // A full_width of 0 or less turns the reduction off.
  if (full_width <= 0 || hidden <= full_width) return epochs;
  // Widened before the multiplication; the division then drops any fraction.
  const long scaled = static_cast<long>(epochs) * full_width / hidden;
  return static_cast<int>(std::min<long>(epochs, std::max<long>(min_epochs, scaled)));
}

double ClassifiedShare(const Examples& test, cortex::Neural& net, const std::vector<double>& ytest) {
  return algoutils::CountConfusion(ytest, RoundedOutputs(test, net), kClassOneFrom).accuracy;
}

namespace {

// A network kept for prediction, evaluated by any number of threads at once.
// Its text, printed with every echoed prediction, is written once.
class KeptNetwork {
 public:
  explicit KeptNetwork(cortex::Neural network) : net_(std::move(network)) {}

  const cortex::Neural& net() const { return net_; }
  const std::string& text() const {
    // Concurrent first callers wait until one of them has written the text; after that it is read
    // without change, so the returned reference stays valid as long as this object.
    std::call_once(text_once_, [this] { text_ = net_.String(); });
    return text_;
  }

 private:
  // Constant, so threads share it through const calls such as Evaluate; Predict, used in scoring,
  // takes a network that is not const.
  const cortex::Neural net_;
  mutable std::once_flag text_once_;
  mutable std::string text_;
};

enum class Echo { kFull, kQuiet };

// Scales a copy of the row, echoes it if asked, and evaluates the network. A failure is printed
// and returned with the value -1.
algoutils::PredictionResult PredictKept(const KeptNetwork& kept, const std::vector<double>& values, Echo echo) {
  // Scaling works in place, and the echo still needs the values as they were given.
  Rows row{values};
  // The classifier was trained on rows scaled to unit length (two or more inputs).
  if (values.size() >= 2) algoutils::Normalize(row);
  const std::vector<double>& input = row.front();
  // The texts are built only when they will be printed, since writing out a network can be long.
  if (echo == Echo::kFull && console::DumpsEnabled()) {
    // The row, the scaled row and the network in one write, the network's
    // text copied once.
    std::string echo_text = "NN XTEST= " + familyio::ListText(values) + "\nNN dataset= " + familyio::ListText(input);
    // The 11 is the length of the label appended next, its line break included.
    echo_text.reserve(echo_text.size() + 11 + kept.text().size());
    echo_text += "\nNN MODEL= ";
    echo_text += kept.text();
    console::Dump(echo_text);
  }
  // A row of the wrong width has no outputs.
  core::Result<std::vector<double>> outputs = kept.net().Evaluate(input);
  if (!outputs.ok()) {
    console::Error("PredictVanta neuraltarn - " + outputs.message());
    return {outputs.status(), -1};
  }
  // The raw output, without the rounding to three decimals that scoring applies.
  return {core::Status::Ok(), outputs->front()};
}

core::Result<std::shared_ptr<const KeptNetwork>> OpenNetwork(const std::string& pk, int usedeploy,
                                                             const std::string& models_folder,
                                                             const std::string& passphrase) {
  const std::string path = modelfiles::ModelPath(models_folder, pk, usedeploy);
  // On a read, the network returned by readModel is wrapped in a KeptNetwork, so predictors that
  // share the kept object also share its text.
  auto kept = modelfiles::ReadThrough<KeptNetwork>(path, passphrase, [&] { return readModel(path, passphrase); });
  if (!kept.ok()) console::Error("PredictVanta neuraltarn - " + kept.message());
  return kept;
}

}  // namespace

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  auto kept = OpenNetwork(ref.model_name, ref.usedeploy, ref.models_folder, ref.passphrase);
  // The flag is shared through a pointer because an atomic cannot be copied, while copies of the
  // predictor must agree on which row was the first.
  if (!kept.ok()) return kept.status();
  // The first row is echoed as asked, every later one quietly.
  auto first = std::make_shared<std::atomic<bool>>(true);
  const Echo first_echo = ref.echo ? Echo::kFull : Echo::kQuiet;
  return familyio::Predictor([kept = kept.value(), first, first_echo](const std::vector<double>& values) {
    // exchange returns true to exactly one caller, so the echo happens at most once even when
    // several threads predict at the same time.
    const Echo echo = first->exchange(false) ? first_echo : Echo::kQuiet;
    return PredictKept(*kept, values, echo);
  });
}

}  // namespace neuraltarn
