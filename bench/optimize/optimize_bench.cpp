// One optimisation (50 000 + 20 000 predictions) of a least-squares linear
// model, through the prediction dispatch as served, and next to it the same
// predictions made from a model held in memory. The rate counts the
// predictions that succeeded in optimisations that answered a result; an
// {"ERROR":...} answer fails the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/json.h"
#include "core/random.h"
#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/linearregression.h"
#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "optimize/decimal.h"
#include "optimize/dooptimize.h"
#include "optimize/tarnoptimizer.h"

namespace {

constexpr char kPassphrase[] = "bench-passphrase";
constexpr char kKey[] = "bench_json";
// The name Train must return for this data. The constructor refuses another one, because the
// record and StoredCoefficients both refer to the model by this constant.
constexpr char kModel[] = "bench_jsonlrg";
constexpr int kPredictions = tarnoptimize::kFirstStageCandidates + tarnoptimize::kRefinementCandidates;

// A working folder holding a trained least-squares model of y = 3a + 2b + 7
// with its record and target statistics; the process works inside it.
class BenchModel {
 public:
  // Built on the first call and shared by the benchmarks, so training happens once per process and
  // outside the timed loops. A failed setup is not retried: callers must check error() before
  // using the model.
  static const BenchModel& Get() {
    static const BenchModel model;
    return model;
  }
  const std::string& error() const { return error_; }

 private:
  BenchModel() {
    // The process id keeps two runs at the same time from sharing, and at exit deleting, one
    // folder.
    folder_ = std::filesystem::temp_directory_path() / ("tarn-optimize-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "models");
    // Must come before the files below are written: "bench.csv" and "./models" are relative to
    // this folder, here and in StoredCoefficients.
    std::filesystem::current_path(folder_);
    core::globals::Settings().modelpassphrase = kPassphrase;

    std::ofstream csv("bench.csv");
    csv << "id,a,b,Y\n";
    linearregression::Rows x;
    std::vector<double> y;
    // A grid of 200 rows, from y = 12 at a = 1, b = 1 to y = 87 at a = 20, b = 10.
    for (int a = 1; a <= 20; ++a) {
      for (int b = 1; b <= 10; ++b) {
        x.push_back({static_cast<double>(a), static_cast<double>(b)});
        y.push_back(3.0 * a + 2.0 * b + 7);
        csv << "r" << x.size() << "," << a << "," << b << "," << y.back() << "\n";
      }
    }
    // Closing flushes the rows, so the file is complete before training is given its name.
    csv.close();
    // 150 of the 200 rows. They are in order of a, ten for each value, so the model is fitted on a
    // = 1 to 15 and tested on a = 16 to 20.
    const size_t train = x.size() * 3 / 4;
    linearregression::Rows xtrain(x.begin(), x.begin() + train), xtest(x.begin() + train, x.end());
    std::vector<double> ytrain(y.begin(), y.begin() + train), ytest(y.begin() + train, y.end());
    base::Dataset data;
    data.XTrain = xtrain;
    data.YTrain = ytrain;
    data.XTest = xtest;
    data.YTest = ytest;
    const core::Result<familyio::FamilyOutcome> trained = linearregression::Train(
        data, {.filename = "bench.csv", .depvar = "Y", .modelruns = 1, .models_folder = "./models", .passphrase = kPassphrase});
    if (!trained.ok() || trained->model_name != kModel) {
      error_ = "training failed: " + trained.message() + " " + (trained.ok() ? trained->model_name : "");
      return;
    }
    core::json::Json record;
    record["Algo"] = kModel;
    record["DependentVariable"] = "Y";
    record["Filename"] = "bench.csv";
    // The temporary stream closes at the end of the statement, which leaves the whole record on
    // disk.
    std::ofstream("models/" + std::string(kKey) + "_.info") << core::json::Marshal(record);
    // Wide enough that the plausibility check keeps every prediction.
    std::ofstream("models/" + std::string(kKey) + "_.ymean") << "50.000";
    // Set by hand, not computed: the 200 targets have a mean of 49.5 and a standard deviation of
    // about 18.2, so 60 is over three times their real spread.
    std::ofstream("models/" + std::string(kKey) + "_.ystd") << "60.000";
  }

  ~BenchModel() {
    // The error_code overloads report failure without throwing, and the result is dropped because
    // this is only cleanup at exit. The process leaves the folder before deleting it.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::string error_;
};

predict::Vantapredict Request() {
  predict::Vantapredict request = tarnoptimize::OptimizerRequestDefaults();
  request.Algokey = kKey;
  request.Inputdata = "Best";
  return request;
}

// Call only after BenchModel::Get() has succeeded, since the path is relative to the working
// folder it sets.
core::Result<std::vector<double>> StoredCoefficients() {
  return linearregression::ReadModel(modelfiles::ModelPath("./models", kModel, 0), kPassphrase);
}

// Predictors that open the model once and predict each row from memory.
tarnoptimize::PredictorFactory InMemoryFactory(const std::vector<double>& coefficients) {
  // Both lambdas hold their own copy of the coefficients, so a predictor stays valid after the
  // factory and the caller's vector are gone. The family and model arguments are ignored.
  return [coefficients](const families::FamilyEntry&, const std::string&, int, const std::string&) {
    return tarnoptimize::RowPredictor([coefficients](const std::string& inputs) -> algoutils::PredictionResult {
      std::vector<double> values;
      // Rows arrive as comma-separated text, so splitting and parsing count towards this
      // benchmark's time, unlike in BM_BarePredictions.
      for (const std::string& piece : tarnoptimize::SplitText(inputs, ',')) {
        values.push_back(tarnoptimize::DecimalOrZero(piece));
      }
      auto predicted = linearregression::PredictWithCoefficients(coefficients, values);
      if (!predicted.ok()) return {predicted.status(), -1};
      return {core::Status::Ok(), *predicted};
    });
  };
}

// The factory's predictors, counting the predictions that succeeded.
tarnoptimize::PredictorFactory Counting(tarnoptimize::PredictorFactory factory, std::atomic<int64_t>* made) {
  // The factory is copied but made is a bare pointer, so the counter must outlive every predictor
  // created here.
  return [factory, made](const families::FamilyEntry& family, const std::string& model, int deploy, const std::string& folder) {
    tarnoptimize::RowPredictor predict = factory(family, model, deploy, folder);
    return tarnoptimize::RowPredictor([predict, made](const std::string& inputs) {
      algoutils::PredictionResult result = predict(inputs);
      // Relaxed order is enough because only the total matters; it guards no other data.
      if (result.error.ok()) made->fetch_add(1, std::memory_order_relaxed);
      return result;
    });
  };
}

// True when body is an optimisation result, not an error answer.
bool IsResult(const std::string& body) {
  // Unparsable text yields a discarded value rather than an exception, and is_object() is false
  // for it. Each check below guards the lookup that follows it, so their order matters.
  const core::json::Json answer = core::json::Json::parse(body, nullptr, /*allow_exceptions=*/false);
  return answer.is_object() && !answer.contains("ERROR") && answer.contains("OptimizedValues") &&
         answer["OptimizedValues"].is_object() && answer["OptimizedValues"].contains("ObjectiveFunctionValue") &&
         answer["OptimizedValues"]["ObjectiveFunctionValue"].is_number();
}

void Optimize(benchmark::State& state, const tarnoptimize::PredictorFactory& factory) {
  // Declared before the factory that points to it, and summed over all iterations.
  std::atomic<int64_t> made{0};
  const tarnoptimize::PredictorFactory counting = Counting(factory, &made);
  for (auto _ : state) {
    tarnoptimize::OptimizeOutcome outcome = tarnoptimize::Dooptimize(Request(), "bench", counting);
    if (!IsResult(outcome.body)) {
      const std::string why = "no optimisation result: " + outcome.body.substr(0, 200) + " " + outcome.streamlog;
      state.SkipWithError(why.c_str());
      return;
    }
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["predictions per optimisation"] =
      static_cast<double>(made.load()) / static_cast<double>(state.iterations());
  // The count is already the total of all iterations, so it is only divided by the elapsed time.
  // An iteration-invariant rate would multiply it by the iterations again.
  state.counters["predictions/s"] = benchmark::Counter(static_cast<double>(made.load()), benchmark::Counter::kIsRate);
}

// As served: every prediction goes through the family's prediction entry,
// which reads and opens the sealed model file.
void BM_OptimizeThroughDispatch(benchmark::State& state) {
  const BenchModel& model = BenchModel::Get();
  if (!model.error().empty()) return state.SkipWithError(model.error().c_str());
  Optimize(state, tarnoptimize::DispatchPredictorFactory(kPassphrase));
}
// A single iteration, as one optimisation already repeats the dispatch thousands of times.
BENCHMARK(BM_OptimizeThroughDispatch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The optimizer's own cost: the model is opened once per request.
void BM_OptimizeModelInMemory(benchmark::State& state) {
  const BenchModel& model = BenchModel::Get();
  if (!model.error().empty()) return state.SkipWithError(model.error().c_str());
  auto coefficients = StoredCoefficients();
  if (!coefficients.ok()) return state.SkipWithError(coefficients.message().c_str());
  Optimize(state, InMemoryFactory(*coefficients));
}
BENCHMARK(BM_OptimizeModelInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: 70 000 bare predictions of the same model from memory.
void BM_BarePredictions(benchmark::State& state) {
  const BenchModel& model = BenchModel::Get();
  if (!model.error().empty()) return state.SkipWithError(model.error().c_str());
  auto coefficients = StoredCoefficients();
  if (!coefficients.ok()) return state.SkipWithError(coefficients.message().c_str());
  core::Rng rng(7);
  std::vector<std::vector<double>> rows(kPredictions);
  // A draw of 0.5 gives a = 10.5 and b = 5.5, the middle of the training grid. Braces evaluate
  // left to right, so with the fixed seed a and b get the same draws on each run.
  for (auto& row : rows) row = {1 + 19 * rng.Float64(), 1 + 9 * rng.Float64()};
  for (auto _ : state) {
    double sum = 0;
    for (const auto& row : rows) {
      auto predicted = linearregression::PredictWithCoefficients(*coefficients, row);
      if (!predicted.ok()) return state.SkipWithError(predicted.message().c_str());
      sum += *predicted;
    }
    // Consumes the sum so that the compiler cannot drop the predictions as unused.
    benchmark::DoNotOptimize(sum);
  }
  // Here the value is the work of one iteration, which the library multiplies by the iterations: a
  // pass of 0.7 ms would show as 100 million per second.
  state.counters["predictions/s"] =
      benchmark::Counter(static_cast<double>(kPredictions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BarePredictions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
