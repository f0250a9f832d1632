#include "families/boostedtrees/boostedtrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/console_hold.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/test_measures.h"
#include "families/boostedtrees/model_file.h"
#include "families/boostedtrees/tree_config.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/pool_training.h"

namespace boostedtrees {
namespace {

using familytest::kPassphrase;
using familytest::Rows;

constexpr char kRegressionModel[] = "steps_jsonbtr";
constexpr char kTwoClassModel[] = "steps_jsonbtc";

// y = 20 + 10 [a > 5] + 4 sin(b): a step and a wave that no line follows.
base::Dataset StepData(int train, int test, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(0, 10), b(0, 6);
  Rows x[2];
  std::vector<double> y[2];
  for (int i = 0; i < train + test; ++i) {
    const double ai = a(rng), bi = b(rng);
    const int part = i < train ? 0 : 1;
    x[part].push_back({ai, bi});
    y[part].push_back(20 + (ai > 5 ? 10 : 0) + 4 * std::sin(bi));
  }
  return familytest::DatasetOf(x[0], y[0], x[1], y[1]);
}

// Label 1 inside the ring 3 < |(a, b)| < 6: no line separates it.
base::Dataset RingData(int train, int test, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(-8, 8);
  Rows x[2];
  std::vector<double> y[2];
  for (int i = 0; i < train + test; ++i) {
    const double ai = v(rng), bi = v(rng);
    const double r = std::hypot(ai, bi);
    const int part = i < train ? 0 : 1;
    x[part].push_back({ai, bi});
    y[part].push_back(r > 3 && r < 6 ? 1 : 0);
  }
  return familytest::DatasetOf(x[0], y[0], x[1], y[1]);
}

// A training of one objective on data it learns, and the model it names.
struct ObjectiveCase {
  Objective objective;
  base::Dataset data;
  const char* model;
};

class BoostedTreesTest : public familytest::FamilyTest {
 protected:
  familyio::FitArgs Args(int modelruns = 4) const {
    return {.filename = "data/steps.csv", .depvar = "y", .modelruns = modelruns, .searchtuner = 0.8,
            .models_folder = Folder(), .passphrase = kPassphrase};
  }
  familyio::ModelRef Ref(const std::string& name) const {
    return {.model_name = name, .models_folder = Folder(), .passphrase = kPassphrase};
  }
  std::string console_;
};

TEST_F(BoostedTreesTest, RegressionTrainsStoresASealedLibraryModelAndBeatsTheMean) {
  const base::Dataset data = StepData(300, 100, 1);
  core::globalrng::Seed(5);
  console::HoldLines hold(&console_);
  const TrainingOutcome trained = TrainCandidates(data, Args(), Objective::kSquaredError);
  ASSERT_TRUE(trained.result.error.ok()) << trained.result.error.message();
  EXPECT_EQ(trained.result.model_name, kRegressionModel);
  ASSERT_EQ(trained.candidates.size(), 4u);
  EXPECT_EQ(trained.result.accuracy, trained.candidates.front().accuracy);
  EXPECT_GT(trained.result.accuracy, familytest::MeanAccuracy(data.YTrain, data.YTest) + 0.05);
  EXPECT_GT(trained.result.accuracy, 0.95);

  // The library's JSON form is the sealed file's plain text.
  ASSERT_TRUE(Exists(kRegressionModel));
  EXPECT_EQ(Read(kRegressionModel).find("learner"), std::string::npos);
  auto plain = modelfiles::DecryptFile(File(kRegressionModel), kPassphrase);
  ASSERT_TRUE(plain.ok());
  EXPECT_NE(plain->find("\"learner\""), std::string::npos);
  EXPECT_NE(plain->find("reg:squarederror"), std::string::npos);
  auto stored = ReadConfigFile(File(std::string(kRegressionModel) + "_.param"));
  ASSERT_TRUE(stored.ok() && stored->has_value()) << stored.message();
  EXPECT_EQ((*stored)->accuracy, trained.result.accuracy);
}

TEST_F(BoostedTreesTest, TheReopenedModelPredictsWhatTheTrainedOneDidAfterARestart) {
  const ObjectiveCase cases[] = {{Objective::kSquaredError, StepData(200, 60, 2), kRegressionModel},
                        {Objective::kLogistic, RingData(300, 100, 3), kTwoClassModel}};
  for (const ObjectiveCase& c : cases) {
    console::HoldLines hold(&console_);
    const TrainingOutcome trained = TrainCandidates(c.data, Args(3), c.objective);
    ASSERT_TRUE(trained.result.error.ok()) << trained.result.error.message();
    ASSERT_TRUE(trained.candidates.front().model.has_value());
    auto expected = trained.candidates.front().model->Predict(c.data.XTest);
    ASSERT_TRUE(expected.ok());

    modelfiles::SharedFileCache().Clear();  // as a restarted service finds it
    auto predictor = Open(Ref(c.model));
    ASSERT_TRUE(predictor.ok()) << predictor.message();
    const std::vector<std::vector<double>> test_rows = c.data.XTest.ToLists();
    for (size_t r = 0; r < test_rows.size(); ++r) {
      const algoutils::PredictionResult answer = (*predictor)(test_rows[r]);
      ASSERT_TRUE(answer.error.ok()) << answer.error.message();
      EXPECT_EQ(answer.prediction, (*expected)[r]) << c.model << " row " << r;
    }
    if (c.objective == Objective::kLogistic) {
      EXPECT_GT(trained.result.accuracy, familytest::MajorityShare(c.data.YTrain, c.data.YTest) + 0.1);
      for (double p : *expected) EXPECT_TRUE(p >= 0 && p <= 1) << p;
    }
  }
}

TEST_F(BoostedTreesTest, OneOpenedModelPredictsAlikeFromSeveralThreads) {
  const base::Dataset data = StepData(150, 40, 4);
  {
    console::HoldLines hold(&console_);
    ASSERT_TRUE(TrainCandidates(data, Args(1), Objective::kSquaredError).result.error.ok());
  }
  auto predictor = Open(Ref(kRegressionModel));
  ASSERT_TRUE(predictor.ok());
  std::vector<double> alone;
  for (const auto& row : data.XTest.ToLists()) alone.push_back((*predictor)(row).prediction);
  std::vector<std::vector<double>> side_by_side(4);
  std::vector<std::thread> threads;
  for (auto& answers : side_by_side) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (const auto& row : data.XTest.ToLists()) answers.push_back((*predictor)(row).prediction);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& answers : side_by_side) {
    ASSERT_EQ(answers.size(), 20 * alone.size());
    for (size_t i = 0; i < answers.size(); ++i) ASSERT_EQ(answers[i], alone[i % alone.size()]);
  }
}

TEST_F(BoostedTreesTest, ARowOfAnotherWidthIsRefused) {
  const base::Dataset data = StepData(100, 30, 5);
  {
    console::HoldLines hold(&console_);
    ASSERT_TRUE(TrainCandidates(data, Args(1), Objective::kSquaredError).result.error.ok());
  }
  console::HoldLines hold(&console_);
  auto predictor = Open(Ref(kRegressionModel));
  ASSERT_TRUE(predictor.ok());
  const algoutils::PredictionResult answer = (*predictor)({1, 2, 3});
  EXPECT_FALSE(answer.error.ok());
  EXPECT_EQ(answer.prediction, -1);
  EXPECT_NE(console_.find("PredictVanta boostedtrees - a row holds 3 values for a model of 2 inputs"),
            std::string::npos)
      << console_;
}

TEST_F(BoostedTreesTest, ADamagedModelFileIsRefusedAndCountsAsAbsentInTheNextTraining) {
  const base::Dataset data = StepData(150, 50, 6);
  {
    console::HoldLines hold(&console_);
    ASSERT_TRUE(TrainCandidates(data, Args(2), Objective::kSquaredError).result.error.ok());
  }
  Damage(kRegressionModel);
  modelfiles::SharedFileCache().Clear();
  {
    console::HoldLines hold(&console_);
    EXPECT_FALSE(Open(Ref(kRegressionModel)).ok());
    EXPECT_FALSE(ReadModel(File(kRegressionModel), kPassphrase).ok());
    EXPECT_FALSE(ReadModel(File(kRegressionModel), "another passphrase").ok());
  }
  console_.clear();
  TrainingOutcome again;
  {
    console::HoldLines hold(&console_);
    again = TrainCandidates(data, Args(2), Objective::kSquaredError);
  }
  ASSERT_TRUE(again.result.error.ok());
  EXPECT_NE(console_.find("cannot be read and counts as absent"), std::string::npos) << console_;
  EXPECT_NE(console_.find("Run boostedtrees Found Better Values"), std::string::npos) << console_;
  EXPECT_TRUE(Open(Ref(kRegressionModel)).ok());
  EXPECT_EQ(again.result.accuracy, again.candidates.front().accuracy);
}

TEST_F(BoostedTreesTest, ALaterTrainingStartsFromTheStoredConfigurationAndKeepsTheBetterModel) {
  const base::Dataset data = StepData(150, 50, 7);
  TrainingOutcome first, second;
  {
    console::HoldLines hold(&console_);
    first = TrainCandidates(data, Args(3), Objective::kSquaredError);
    second = TrainCandidates(data, Args(3), Objective::kSquaredError);
  }
  ASSERT_TRUE(first.result.error.ok() && second.result.error.ok());
  const TreeConfig& best = first.candidates.front().config;
  bool tried_stored = false;
  for (const Candidate& c : second.candidates) {
    tried_stored = tried_stored || (c.config.rounds == best.rounds && c.config.max_depth == best.max_depth &&
                                    c.config.eta == best.eta && c.config.lambda == best.lambda);
  }
  EXPECT_TRUE(tried_stored);
  // The model on disk is the better of the two trainings' bests.
  EXPECT_EQ(second.result.accuracy, std::max(first.result.accuracy, second.candidates.front().accuracy));
}

TEST_F(BoostedTreesTest, TheSameSeedsGiveTheSameModelOnOneThreadOrSeveral) {
  const base::Dataset data = StepData(150, 50, 8);
  const std::string model = File(kRegressionModel), params = model + "_.param";
  const auto train = [&] {
    const TrainingOutcome trained = TrainCandidates(data, Args(4), Objective::kSquaredError);
    std::vector<std::string> texts;
    for (const Candidate& c : trained.candidates) texts.push_back(ConfigText(c.config) + " " + std::to_string(c.accuracy));
    return texts;
  };
  const unsigned pool = core::workers::ThreadCount();
  const familytest::PoolTrained one = familytest::TrainOnThreads(1, 11, model, params, kPassphrase, train);
  const familytest::PoolTrained four = familytest::TrainOnThreads(4, 11, model, params, kPassphrase, train);
  const familytest::PoolTrained other = familytest::TrainOnThreads(4, 12, model, params, kPassphrase, train);
  core::workers::SetThreadCount(pool);
  ASSERT_FALSE(one.model.empty());
  EXPECT_EQ(one.model, four.model);
  EXPECT_EQ(one.params, four.params);
  EXPECT_EQ(one.candidates, four.candidates);
  EXPECT_NE(one.candidates, other.candidates);
}

// Rows past the library's first block of training rows: y is x for the rows
// of the first block and x + 100 from the second on, so a model that missed
// a block, or paired a block's rows with another block's targets, misses
// the step.
base::Dataset BlockStepData(size_t rows) {
  Rows x;
  std::vector<double> y;
  for (size_t i = 0; i < rows; ++i) {
    const double v = static_cast<double>(i) / static_cast<double>(rows);
    x.push_back({v, std::sin(static_cast<double>(i))});
    y.push_back(v + (i >= kBlockRows ? 100 : 0));
  }
  return familytest::DatasetOf(x, y, {x.front(), x.back()}, {y.front(), y.back()});
}

TEST_F(BoostedTreesTest, TheLibraryLearnsEveryBlockOfRowsAndTheSameModelOnAnyNumberOfThreads) {
  const base::Dataset data = BlockStepData(kBlockRows + 5000);
  TreeConfig config;
  config.rounds = 20;
  int asked = 0;
  const std::function<unsigned()> threads_by_fit[] = {
      nullptr, [] { return 1u; }, [] { return 4u; },
      [&asked] { return static_cast<unsigned>(1 + asked++ % 3); }};  // another number each round
  std::vector<std::string> models;
  for (const auto& threads : threads_by_fit) {
    auto model = Booster::Fit(data.XTrain, data.YTrain, Objective::kSquaredError, config, threads);
    ASSERT_TRUE(model.ok()) << model.message();
    auto text = model->Serialize();
    ASSERT_TRUE(text.ok());
    models.push_back(*text);
    // Rows on both sides of the block boundary (a few bins of the inputs
    // away from it), and the last one.
    const auto row = [&](size_t i) { return std::vector<double>(data.XTrain[i].begin(), data.XTrain[i].end()); };
    auto answers = model->Predict(Rows{row(kBlockRows - 2000), row(kBlockRows + 2000), row(data.XTrain.size() - 1)});
    ASSERT_TRUE(answers.ok()) << answers.message();
    EXPECT_LT((*answers)[0], 50);
    EXPECT_GT((*answers)[1], 50);
    EXPECT_GT((*answers)[2], 50);
  }
  EXPECT_GT(asked, 3);
  for (const std::string& model : models) EXPECT_EQ(model, models.front());
}

TEST_F(BoostedTreesTest, ManyRowsAtOnceGetWhatEachRowGetsAlone) {
  const ObjectiveCase cases[] = {{Objective::kSquaredError, StepData(300, 60, 21), kRegressionModel},
                        {Objective::kLogistic, RingData(300, 60, 22), kTwoClassModel}};
  for (const ObjectiveCase& c : cases) {
    {
      console::HoldLines hold(&console_);
      ASSERT_TRUE(TrainCandidates(c.data, Args(2), c.objective).result.error.ok());
    }
    modelfiles::SharedFileCache().Clear();
    auto batch = OpenRows(Ref(c.model));
    auto alone = Open(Ref(c.model));
    ASSERT_TRUE(batch.ok()) << batch.message();
    ASSERT_TRUE(alone.ok()) << alone.message();
    // More rows than one call hands the library, missing values among them.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> v(-8, 10);
    Rows rows;
    for (size_t i = 0; i < kBlockRows + 70; ++i) {
      rows.push_back({i % 97 == 0 ? std::nan("") : v(rng), i % 89 == 0 ? std::nan("") : v(rng)});
    }
    auto answers = (*batch)(rows);
    ASSERT_TRUE(answers.ok()) << answers.message();
    ASSERT_EQ(answers->size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      const algoutils::PredictionResult one = (*alone)(rows[r]);
      ASSERT_TRUE(one.error.ok());
      ASSERT_EQ((*answers)[r], one.prediction) << c.model << " row " << r;
    }
    // A row of another width fails the call, printing nothing.
    std::string lines;
    {
      console::HoldLines hold(&lines);
      rows[kBlockRows + 3].push_back(1);
      EXPECT_FALSE((*batch)(rows).ok());
    }
    EXPECT_EQ(lines, "");
  }
  EXPECT_FALSE(OpenRows(Ref("absent_jsonbtr")).ok());
}

TEST_F(BoostedTreesTest, UnusableDataIsAnError) {
  base::Dataset empty;
  base::Dataset labels = StepData(20, 5, 9);  // values, not the labels 0 and 1
  console::HoldLines hold(&console_);
  EXPECT_FALSE(TrainRegression(empty, Args()).ok());
  auto two_class = TrainTwoClass(labels, Args());
  ASSERT_FALSE(two_class.ok());
  EXPECT_NE(two_class.message().find("labels 0 and 1"), std::string::npos);
  EXPECT_FALSE(TrainRegression(StepData(20, 5, 9), Args(0)).ok());
}

// A first training's second candidate is a random forest, its third the thin
// forest (a third of the inputs at each split); a stored forest reads back
// as one and its later trainings draw forests near it.
size_t ThreadsOfThisProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator{}));
}

// Fitting, predicting, writing and reading a model run on the calling thread
// alone: the library starts no team of threads of its own beside the worker
// pool's (a thread of its own here, whose first library calls these are).
TEST(BoosterThreads, TheLibraryStartsNoThreadsOfItsOwn) {
  const base::Dataset data = StepData(300, 50, 4);
  const size_t before = ThreadsOfThisProcess();
  size_t during = 0;
  bool ran = false;
  std::thread caller([&] {
    auto model = Booster::Fit(data.XTrain, data.YTrain, Objective::kSquaredError, TreeConfig{});
    if (!model.ok()) return;
    auto json = model->Serialize();
    if (!json.ok()) return;
    auto loaded = Booster::Load(*json);
    if (!loaded.ok() || !loaded->Predict(data.XTest).ok() || !model->Predict(data.XTest).ok()) return;
    ran = true;
    during = ThreadsOfThisProcess();
  });
  caller.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(during, before + 1);
}

// The thin forest's share of the inputs, times the inputs and rounded down as
// the library takes it (a float share), is a third of them, at least one.
TEST(ThinForest, EachSplitChoosesAmongAThirdOfTheInputs) {
  for (const size_t inputs : {1u, 2u, 3u, 4u, 9u, 14u, 19u, 22u, 44u, 64u, 107u, 195u}) {
    const TreeConfig thin = ThinForestConfig(inputs);
    const auto chosen = static_cast<size_t>(static_cast<float>(thin.colsample_bynode) * static_cast<float>(inputs));
    EXPECT_EQ(chosen, std::max<size_t>(1, inputs / 3)) << inputs;
    EXPECT_LE(thin.colsample_bynode, 1.0) << inputs;
    EXPECT_EQ(thin.parallel_trees, kForestTrees);
    EXPECT_EQ(thin.rounds, 1);
    EXPECT_EQ(thin.max_depth, kForestDepth);
  }
  // Leaves of one row: its weight where the fit starts, for each loss.
  for (const auto& [objective, one_row] :
       {std::pair{Objective::kSquaredError, 1.0}, std::pair{Objective::kLogistic, kOneRowTwoClass}}) {
    EXPECT_EQ(ForestConfig(objective).min_child_weight, one_row);
    EXPECT_EQ(ThinForestConfig(9, objective).min_child_weight, one_row);
  }
  EXPECT_EQ(kOneRowTwoClass, 0.5 * (1 - 0.5));
}

TEST_F(BoostedTreesTest, AFirstTrainingTriesARandomForestAndItsFileKeepsIt) {
  const base::Dataset data = StepData(150, 50, 3);
  core::globalrng::Seed(9);
  TrainingOutcome trained;
  {
    console::HoldLines hold(&console_);
    trained = TrainCandidates(data, Args(3), Objective::kSquaredError);
  }
  ASSERT_TRUE(trained.result.error.ok()) << trained.result.error.message();
  int forests = 0;
  for (const Candidate& c : trained.candidates) {
    if (c.config.parallel_trees == kForestTrees) {
      ++forests;
      EXPECT_EQ(c.config.rounds, 1);
      EXPECT_EQ(c.config.max_depth, kForestDepth);
      EXPECT_GT(c.accuracy, 0.9);
    }
  }
  EXPECT_EQ(forests, 2);
  ASSERT_EQ(trained.candidates.size(), 3u);
  EXPECT_NE(console_.find("Sub-Model 2 - Mape:"), std::string::npos) << console_;
  EXPECT_NE(console_.find("trees=100, nodecolsample=0.80"), std::string::npos) << console_;
  // Two inputs: one at each split of the thin forest.
  EXPECT_NE(console_.find("trees=100, nodecolsample=0.75"), std::string::npos) << console_;

  const std::string path = File("forest_.param");
  const TreeConfig forest = ForestConfig();
  ASSERT_TRUE(WriteConfigFile(path, {forest, 0.75}).ok());
  auto read = ReadConfigFile(path);
  ASSERT_TRUE(read.ok() && read->has_value()) << read.message();
  EXPECT_EQ(ConfigText((*read)->config), ConfigText(forest));
  EXPECT_EQ((*read)->config.parallel_trees, kForestTrees);
  EXPECT_EQ((*read)->config.colsample_bynode, forest.colsample_bynode);
  for (int i = 0; i < 20; ++i) {
    const TreeConfig near = DrawNear(forest);
    EXPECT_EQ(near.rounds, 1);
    EXPECT_EQ(near.eta, 1);
    EXPECT_GE(near.parallel_trees, 50);
    EXPECT_LE(near.parallel_trees, 200);
    EXPECT_LE(std::abs(near.max_depth - forest.max_depth), 2);
  }
  // A boosted configuration's file holds no forest keys and reads back as boosting.
  ASSERT_TRUE(WriteConfigFile(path, {TreeConfig{}, 0.5}).ok());
  EXPECT_EQ(Read("forest_.param").find("parallel_trees"), std::string::npos);
  read = ReadConfigFile(path);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->config.parallel_trees, 1);
  EXPECT_EQ(DrawNear((*read)->config).parallel_trees, 1);
  testsupport::WriteText(path, R"({"rounds":1,"max_depth":12,"eta":1,"subsample":0.6,"colsample_bytree":1,)"
                               R"("min_child_weight":1,"lambda":0,"seed":3,"accuracy":0.5,"parallel_trees":0})");
  EXPECT_FALSE(ReadConfigFile(path).ok());
}

// The regression trees choose by the measure the extended competition judges
// with, where a test row beyond 100 % relative error counts 0: on targets near
// zero that differs from the forecast accuracy, which leaves such rows out.
TEST_F(BoostedTreesTest, RegressionCandidatesAreScoredByTheStrictForecastAccuracy) {
  base::Dataset data = StepData(150, 50, 4);
  // Values on both sides of 0, with noise no input explains.
  std::mt19937_64 rng(4);
  std::normal_distribution<double> noise(0, 2);
  for (auto* targets : {&data.YTrain, &data.YTest}) {
    for (double& y : *targets) y += noise(rng) - 25;
  }
  data.y = data.YTrain;
  data.y.insert(data.y.end(), data.YTest.begin(), data.YTest.end());
  core::globalrng::Seed(6);
  TrainingOutcome trained;
  {
    console::HoldLines hold(&console_);
    trained = TrainCandidates(data, Args(2), Objective::kSquaredError);
  }
  ASSERT_TRUE(trained.result.error.ok()) << trained.result.error.message();
  auto predictor = Open(Ref(kRegressionModel));
  ASSERT_TRUE(predictor.ok()) << predictor.message();
  std::vector<double> predictions;
  for (const auto& row : data.XTest.ToLists()) predictions.push_back((*predictor)(row).prediction);
  const double strict = algoutils::StrictForecastaccuracy(data.YTest, predictions);
  double lenient = 0;
  {
    console::HoldLines hold(&console_);
    lenient = algoutils::Forecastaccuracy(data.YTest, predictions, 0.8);
  }
  EXPECT_GT(std::abs(lenient - strict), 0.005);  // the rows tell the two measures apart
  EXPECT_NEAR(trained.result.accuracy, strict, 1e-3);
}

}  // namespace
}  // namespace boostedtrees
