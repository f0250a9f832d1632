#include "families/neuraltarn/neuraltarn.h"

#include <fmt/printf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/numeric.h"
#include "families/familyio/familyio.h"
#include "families/neuraltarn/model_file.h"
#include "nn/cortex/dump.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"

namespace neuraltarn {
namespace {

enum class Echo { kFull, kQuiet };

// One row given as text through the family's Open verb.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& text, int usedeploy,
                                         const std::string& folder, const std::string& passphrase,
                                         Echo echo = Echo::kFull) {
  return familytest::PredictText(Open, pk, text, usedeploy, folder, passphrase, echo == Echo::kFull);
}

using familytest::Data;
using familytest::Rows;

constexpr char kModel[] = "cls_jsonnn";
constexpr char kParams[] = "cls_jsonnn_.param";

// Two-column data scaled to unit rows, as the classification training hands it over.
Data ScaledData(int n, uint64_t seed) {
  Data d = familytest::TwoColumnData(n, seed);
  algoutils::Normalize(d.x);
  return d;
}

// Splits a comma-separated tuning line into numbers; std::stod throws on a field that does not
// start with one. For 7.0421,0.0219,0.0005,0.2801,0.1912,44 it returns six values, and index 5 is
// the hidden layer size, 44.
std::vector<double> TuningValues(const std::string& line) {
  std::vector<double> values;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) values.push_back(std::stod(field));
  return values;
}

TEST(NeuralModeTest, ModeNumbersMapToNetworkModes) {
  struct Case {
    int mode;
    cortex::Mode expected;
    cortex::ActivationType activation;
  };
  // Numbers 1 to 4 select a mode, and each comes with a sigmoid, regression included. The last two
  // rows lie on either side of that range and must fall back to the default mode without an
  // activation.
  constexpr Case cases[] = {
      {1, cortex::ModeBinary, cortex::ActivationSigmoid},
      {2, cortex::ModeMultiClass, cortex::ActivationSigmoid},
      {3, cortex::ModeMultiLabel, cortex::ActivationSigmoid},
      {4, cortex::ModeRegression, cortex::ActivationSigmoid},
      {0, cortex::ModeDefault, cortex::ActivationNone},
      {7, cortex::ModeDefault, cortex::ActivationNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeFor(c.mode).mode, c.expected) << c.mode;
    EXPECT_EQ(ModeFor(c.mode).activation, c.activation) << c.mode;
  }
}

// A candidate wider than the full width trains fewer epochs in proportion,
// within the floor and the epochs asked for.
TEST(NeuralEpochsTest, WideCandidatesTrainFewerEpochsInProportion) {
  struct Case {
    int epochs, hidden, full_width, min_epochs, expected;
  };
  constexpr Case cases[] = {
      {1000, 100, 50, 100, 500},  {1000, 50, 50, 100, 1000}, {1000, 20, 50, 100, 1000},
      {148, 80, 50, 100, 100},    {148, 74, 50, 50, 100},    {1000, 99, 50, 100, 505},
      {1000, 100, 0, 100, 1000},  {60, 100, 50, 100, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CandidateEpochs(c.epochs, c.hidden, c.full_width, c.min_epochs), c.expected)
        << c.epochs << " " << c.hidden << " " << c.full_width << " " << c.min_epochs;
  }
}

class NeuralFamilyTest : public familytest::FamilyTest {
 protected:
  TrainingOutcome RunOn(const Data& all, const Data& test, int modelruns, const std::string& folder,
                        const std::string& passphrase = familytest::kPassphrase, int epochs = kEpochs,
                        int full_width = 0, int min_epochs = 0) {
    return neuraltarn::TrainCandidates(all.x, all.y, test.x, test.y, all.x, "data/cls.csv", "label", modelruns, 0, 1, 0.8,
                           folder, passphrase, {}, epochs, full_width, min_epochs);
  }
};

TEST_F(NeuralFamilyTest, FirstRunTrainsDrawnNetworksAndStoresTheBest) {
  const Data all = ScaledData(16, 1), test = ScaledData(6, 2);
  TrainingOutcome outcome = RunOn(all, test, 2, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_EQ(outcome.result.model_name, kModel);
  ASSERT_EQ(outcome.candidates.size(), 2u);
  EXPECT_GE(outcome.candidates[0].accuracy, outcome.candidates[1].accuracy);
  EXPECT_EQ(outcome.result.accuracy, outcome.candidates[0].accuracy);
  for (const Candidate& candidate : outcome.candidates) {
    const cortex::Config& config = candidate.model.Config;
    const std::vector<double> tuning = TuningValues(candidate.inputsbuf);
    ASSERT_EQ(tuning.size(), 6u) << candidate.inputsbuf;
    EXPECT_EQ(config.Inputs, 2);
    ASSERT_EQ(config.Layout.size(), 3u);
    EXPECT_EQ(config.Layout[0], 2);
    EXPECT_EQ(config.Layout[1], static_cast<int>(tuning[5]));
    EXPECT_GE(config.Layout[1], 3);
    EXPECT_LE(config.Layout[1], 100);
    EXPECT_EQ(config.Layout[2], 1);
    EXPECT_EQ(config.Mode, cortex::ModeBinary);
    EXPECT_EQ(config.Loss, cortex::LossBinaryCrossEntropy);
    EXPECT_TRUE(config.Bias);
    EXPECT_EQ(candidate.model.Layers.back().A, cortex::ActivationSigmoid);
    EXPECT_GE(tuning[3], 0.001);  // weight spread
    EXPECT_LT(tuning[3], 0.31);
    EXPECT_GE(tuning[4], 0);  // weight mean
    EXPECT_LT(tuning[4], 0.41);
  }
  EXPECT_EQ(Read(kParams),
            fmt::sprintf("mape,%.3f\n", outcome.result.accuracy) + outcome.candidates[0].inputsbuf);
}

// FNV-1a of a network's text: one number that changes with any weight.
uint64_t TextDigest(const std::string& text) {
  uint64_t digest = 1469598103934665603ULL;
  // Reading the text as unsigned char matters: a negative char would be sign-extended and change
  // the upper bits of the digest. The product wraps modulo 2^64, which is well defined for
  // unsigned integers. Since every byte is multiplied in turn, the order of the text counts too.
  for (const unsigned char c : text) digest = (digest ^ c) * 1099511628211ULL;
  return digest;
}

// Every candidate draws its weights, split and shuffles from the process-wide
// sequence where the candidate before it stopped, trained side by side or
// not. The expected candidates are those the family trained one after the
// other on the shared generator, before it had a worker pool, from these seeds.
TEST_F(NeuralFamilyTest, CandidatesOnThePoolAreThoseTrainedOneAfterAnother) {
  const Data all = ScaledData(16, 5), test = ScaledData(6, 6);
  // The same three networks as then; each classifies all six test rows right,
  // so they stay in the order they were drawn.
  const std::string expected =
      "1.000 2daac258ca86d37f 1.1512,0.4344,0.0006,0.1137,0.1055,19\n"
      "1.000 d6658b2af17b46df 2.7479,0.4908,0.0006,0.1138,0.3723,34\n"
      "1.000 456258167b3292ef 7.0421,0.0219,0.0005,0.2801,0.1912,44\n";
  for (const unsigned threads : {1u, 2u}) {
    core::workers::SetThreadCount(threads);
    core::UseFixedClockSeeds(4242);
    core::globalrng::Seed(4242);
    const std::string folder = Folder() + "/" + std::to_string(threads);
    const TrainingOutcome outcome = RunOn(all, test, 3, folder);
    core::workers::SetThreadCount(0);
    ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
    std::string trained;
    for (const Candidate& candidate : outcome.candidates) {
      trained += fmt::sprintf("%.3f %016x %s\n", candidate.accuracy, TextDigest(candidate.model.String()),
                              candidate.inputsbuf);
    }
    EXPECT_EQ(trained, expected) << threads << " threads";
  }
}

// With a full width, a drawn network trains the epochs CandidateEpochs gives
// for its hidden size: the same network as asking for those epochs.
TEST_F(NeuralFamilyTest, AWideCandidateTrainsTheEpochsOfItsWidth) {
  const Data all = ScaledData(16, 5), test = ScaledData(6, 6);
  const auto digest = [](const TrainingOutcome& outcome) {
    return outcome.candidates.empty() ? 0 : TextDigest(outcome.candidates.front().model.String());
  };
  const auto run = [&](const std::string& name, int epochs, int full_width) {
    core::UseFixedClockSeeds(4242);
    core::globalrng::Seed(4242);
    return RunOn(all, test, 1, Folder() + "/" + name, familytest::kPassphrase, epochs, full_width, 10);
  };
  const TrainingOutcome full = run("full", 200, 0);
  ASSERT_TRUE(full.result.error.ok()) << full.result.error.message();
  const std::string& tuning = full.candidates.front().inputsbuf;
  const int hidden = std::stoi(tuning.substr(tuning.rfind(',') + 1));
  const int fewer = CandidateEpochs(200, hidden, 2, 10);
  ASSERT_LT(fewer, 200) << hidden;
  const TrainingOutcome scaled = run("scaled", 200, 2);
  const TrainingOutcome asked = run("asked", fewer, 0);
  ASSERT_TRUE(scaled.result.error.ok() && asked.result.error.ok());
  EXPECT_EQ(scaled.candidates.front().inputsbuf, tuning);
  EXPECT_EQ(digest(scaled), digest(asked));
  EXPECT_NE(digest(scaled), digest(full));
}

TEST_F(NeuralFamilyTest, StoredModelPredictsWhatTheTrainedOneDid) {
  const Data all = ScaledData(16, 3), test = ScaledData(6, 4);
  TrainingOutcome outcome = RunOn(all, test, 1, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  cortex::Neural& trained = outcome.candidates[0].model;
  for (const auto& row : test.x) {
    const auto predicted = PredictVanta(kModel, fmt::sprintf("%.17g,%.17g", row[0], row[1]), 0, Folder(),
                                        familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    // The rows already have length 1, but PredictVanta scales them once more, and dividing by a
    // length that is not exactly 1 can change the last bits. Hence a tolerance instead of
    // equality.
    EXPECT_NEAR(predicted.prediction, trained.Predict(row).front(), 1e-12);
  }
  // An unscaled row is scaled like the rows the network was trained on.
  const auto unscaled = PredictVanta(kModel, "30,40", 0, Folder(), familytest::kPassphrase);
  // The row 30,40 has length 50 and becomes 0.6,0.8, which is what the trained network is given
  // directly.
  ASSERT_TRUE(unscaled.error.ok());
  EXPECT_NEAR(unscaled.prediction, trained.Predict({0.6, 0.8}).front(), 1e-12);
}

// An echoed prediction prints the row, the scaled row and the stored network,
// the same each time; a quiet one prints nothing.
TEST_F(NeuralFamilyTest, EchoedPredictionsPrintTheRowAndTheStoredNetwork) {
  const Data all = ScaledData(16, 5), test = ScaledData(6, 6);
  ASSERT_TRUE(RunOn(all, test, 1, Folder()).result.error.ok());
  auto stored = readModel(File(kModel), familytest::kPassphrase);
  ASSERT_TRUE(stored.ok()) << stored.message();
  Rows scaled = {{30, 40}};
  algoutils::Normalize(scaled);
  // The expected text is built from the model read back from disk, not from the trained candidate,
  // so it shows what PredictVanta really loaded. The raw row comes first, then 0.6 and 0.8, then
  // the network.
  const std::string echo = "NN XTEST= " + familyio::ListText({30, 40}) +
                           "\nNN dataset= " + familyio::ListText(scaled.front()) +
                           "\nNN MODEL= " + stored->String() + "\n";
  for (int ask = 0; ask < 2; ++ask) {
    testing::internal::CaptureStdout();
    const auto predicted = PredictVanta(kModel, "30,40", 0, Folder(), familytest::kPassphrase);
    // The capture is ended before the ASSERT. If the test left the loop with a capture still open,
    // the next CaptureStdout in this process would abort.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), echo) << "ask " << ask;
    ASSERT_TRUE(predicted.error.ok());
  }
  testing::internal::CaptureStdout();
  // Leaving out the last argument, as the calls above do, means echoing, so silence has to be
  // asked for.
  PredictVanta(kModel, "30,40", 0, Folder(), familytest::kPassphrase, Echo::kQuiet);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Separable rows: always answering the larger class scores about a half; the
// stored network must classify nearly every test row right. Its reported
// score, the forecast accuracy, counts the class-1 rows only (a zero target
// is skipped), so it must show probabilities well above a half there. Stored
// tuning (ten hidden neurons, initial weights centred on 0) is replayed as the
// only candidate: with a drawn tuning the network now and then learns nothing
// and answers about 0.48 for every row.
TEST_F(NeuralFamilyTest, SeparableRowsAreClassifiedAndBeatTheMajorityClass) {
  testsupport::WriteText(File(kParams), "mape,0.000\n0.2000,0.3000,0.0005,0.3000,0.0000,10");
  const Data all = ScaledData(24, 21), test = ScaledData(10, 22);
  const TrainingOutcome outcome = RunOn(all, test, 1, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_GT(outcome.result.accuracy, 0.7);

  const double ones = static_cast<double>(std::count(test.y.begin(), test.y.end(), 1.0));
  const double majority = std::max(ones, static_cast<double>(test.y.size()) - ones) / static_cast<double>(test.y.size());
  int right = 0;
  for (size_t i = 0; i < test.x.size(); ++i) {
    const auto p = PredictVanta(kModel, fmt::sprintf("%.17g,%.17g", test.x[i][0], test.x[i][1]), 0, Folder(),
                                familytest::kPassphrase);
    ASSERT_TRUE(p.error.ok()) << p.error.message();
    // Both sides are truth values, so this adds 1 when the predicted class matches the label. With
    // ten rows the 0.9 asked for below allows one miss. The margin over the majority needs a mixed
    // set: with 5 ones in 10 it asks for more than 0.8, but with 7 it could not be met.
    right += (p.prediction >= 0.5) == (test.y[i] == 1);
  }
  const double accuracy = right / static_cast<double>(test.x.size());
  EXPECT_GE(accuracy, 0.9);
  EXPECT_GT(accuracy, majority + 0.3) << "majority " << majority;
}

TEST_F(NeuralFamilyTest, UnusableModelsAndRowsAreRefused) {
  const Data all = ScaledData(12, 5), test = ScaledData(4, 6);
  ASSERT_TRUE(RunOn(all, test, 1, Folder()).result.error.ok());

  const auto wide = PredictVanta(kModel, "1,2,3", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(wide.error.ok());
  // The input width is checked against the network, which was trained on two columns. A row of
  // another width is refused, not cut or padded.
  EXPECT_EQ(wide.error.message(), "Invalid input dimension - expected: 2 got: 3");
  EXPECT_EQ(wide.prediction, -1);

  EXPECT_FALSE(
      PredictVanta(kModel, "0.6,0.8", 1, Folder(), familytest::kPassphrase).error.ok());  // nothing deployed
  // The same call fails before the copy and succeeds after it, which shows that the flag 1 looks
  // only in the deploy folder even though a good model lies one level above.
  std::filesystem::create_directories(File("deploy"));
  std::filesystem::copy_file(File(kModel), File(std::string("deploy/") + kModel));
  EXPECT_TRUE(PredictVanta(kModel, "0.6,0.8", 1, Folder(), familytest::kPassphrase).error.ok());

  EXPECT_FALSE(PredictVanta(kModel, "0.6,0.8", 0, Folder(), "other").error.ok());

  // This is the last step because the earlier checks need the file intact.
  Damage(kModel);
  const auto damaged = PredictVanta(kModel, "0.6,0.8", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(damaged.error.ok());
  EXPECT_EQ(damaged.prediction, -1);
}

TEST_F(NeuralFamilyTest, LaterRunReplaysTheStoredNetworkShapeAndTrustsNoStaleAccuracy) {
  const std::string stored = "mape,1.500\n0.2000,0.3000,0.0005,0.0500,0.1000,7";
  testsupport::WriteText(File(kParams), stored);
  TrainingOutcome outcome = RunOn(ScaledData(12, 7), ScaledData(4, 8), 1, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  ASSERT_EQ(outcome.candidates.size(), 1u);
  EXPECT_EQ(outcome.candidates[0].model.Config.Layout[1], 7);
  EXPECT_EQ(outcome.candidates[0].inputsbuf, "0.2000,0.3000,0.0005,0.0500,0.1000,7");
  // The claimed 1.5 has no model behind it: the new network is stored.
  EXPECT_EQ(outcome.result.accuracy, outcome.candidates[0].accuracy);
  EXPECT_EQ(Read(kParams), fmt::sprintf("mape,%.3f\n0.2000,0.3000,0.0005,0.0500,0.1000,7", outcome.candidates[0].accuracy));
  EXPECT_TRUE(Exists(kModel));
}

TEST_F(NeuralFamilyTest, SmallStoredHiddenSizesStillGiveNetworks) {
  testsupport::WriteText(File(kParams), "mape,0.000\n0.2000,0.3000,0.0005,0.0500,0.1000,1");
  TrainingOutcome outcome = RunOn(ScaledData(12, 9), ScaledData(4, 10), 3, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  for (const Candidate& candidate : outcome.candidates) EXPECT_EQ(candidate.model.Config.Layout[1], 1);
}

// A network is scored by the share of the test rows it classifies right, the
// rows of class 0 among them: a test set of class 0 alone still scores.
TEST_F(NeuralFamilyTest, RowsOfClassZeroCountInTheScore) {
  Data test = ScaledData(4, 11);
  for (double& y : test.y) y = 0;
  TrainingOutcome outcome = RunOn(ScaledData(12, 12), test, 1, Folder());
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  ASSERT_EQ(outcome.candidates.size(), 1u);
  cortex::Neural& net = outcome.candidates.front().model;
  int right = 0;
  for (const auto& row : test.x) right += algoutils::ToFixed(net.Predict(row).front(), 3) < kClassOneFrom ? 1 : 0;
  EXPECT_DOUBLE_EQ(outcome.result.accuracy, right / 4.0);
  EXPECT_EQ(outcome.candidates.front().accuracy, outcome.result.accuracy);
  EXPECT_TRUE(Exists(kModel));
  EXPECT_TRUE(Exists(kParams));
}

TEST_F(NeuralFamilyTest, RunRefusesWhatItCannotTrainOn) {
  struct Case {
    const char* name;
    Data all, test;
    int modelruns;
    const char* params;
    const char* error;
  };
  const Data good = ScaledData(8, 13), goodTest = ScaledData(4, 14);
  Data wideTest = goodTest;
  // One row with three values among rows with two is enough to refuse the whole run before
  // training.
  wideTest.x[0].push_back(1);
  const Case cases[] = {
      {"no rows", {}, goodTest, 1, nullptr, "no training rows"},
      {"wide test row", good, wideTest, 1, nullptr, "every training and test row must have 2 values"},
      {"modelruns", good, goodTest, 0, nullptr, "modelruns is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(File(kParams));
    if (c.params) testsupport::WriteText(File(kParams), c.params);
    const TrainingOutcome outcome = RunOn(c.all, c.test, c.modelruns, Folder());
    ASSERT_FALSE(outcome.result.error.ok());
    EXPECT_THAT(outcome.result.error.message(), ::testing::HasSubstr(c.error));
    EXPECT_EQ(outcome.result.accuracy, -1);
    EXPECT_TRUE(outcome.candidates.empty());
  }

  // A parameter file that cannot be read is a first run.
  for (const char* params : {"mape,0.900\n0.2,0.3,0.1,0.05,0.1", "mape,0.900\n0.2,0.3,0.1,0.05,0.1,0"}) {
    SCOPED_TRACE(params);
    testsupport::WriteText(File(kParams), params);
    const TrainingOutcome outcome = RunOn(good, goodTest, 1, Folder());
    ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
    ASSERT_EQ(outcome.candidates.size(), 1u);
    EXPECT_NE(Read(kParams), params);
  }
}

TEST_F(NeuralFamilyTest, FolderOrModelThatCannotBeWrittenFails) {
  // An ordinary file stands where a parent folder is needed, so creating the models folder below
  // it has to fail.
  testsupport::WriteText(File("plain-file"), "x");
  const TrainingOutcome blocked = RunOn(ScaledData(8, 15), ScaledData(4, 16), 1, File("plain-file/models"));
  ASSERT_FALSE(blocked.result.error.ok());
  EXPECT_EQ(blocked.result.error.message(), "Error: Cannot create directory: Models or Deploy");
  EXPECT_EQ(blocked.result.accuracy, -1);

  // Sealing refuses an empty passphrase.
  const TrainingOutcome unsealed = RunOn(ScaledData(8, 15), ScaledData(4, 16), 1, Folder(), "");
  ASSERT_FALSE(unsealed.result.error.ok());
  EXPECT_EQ(unsealed.result.error.message(), "Error: Cannot write algorithm - nn");
  EXPECT_EQ(unsealed.result.accuracy, -1);
  // The parameter file is absent after a failed seal, so a later run cannot pick up a score whose
  // model was never stored.
  EXPECT_FALSE(Exists(kParams));
}

TEST_F(NeuralFamilyTest, RunCreatesTheModelsFolder) {
  // The folder does not exist beforehand and Run has to create it, unlike the logistic regression
  // Run, which fails when its folder is missing.
  ASSERT_TRUE(RunOn(ScaledData(8, 17), ScaledData(4, 18), 1, File("models")).result.error.ok());
  EXPECT_TRUE(Exists(std::string("models/") + kModel));
}

}  // namespace
}  // namespace neuraltarn
