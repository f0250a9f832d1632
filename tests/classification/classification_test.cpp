/*
 * Tests a training run end to end: Runall takes a CSV file, trains a logistic and a network
 * candidate, keeps the better one and leaves a JSON record, model files and a predictions file
 * behind. The plain tests at the top check the choice between candidates, the threshold text and
 * the record layout without any training. The tests on RunallTest work in a temporary working
 * folder, because the database and the models folder are named by relative paths. They write a
 * CSV, call Runall, then read back what it stored, and some ask the stored model for a prediction.
 */
#include "train/classification.h"
#include "train/training_record.h"

#include <fmt/printf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/numeric.h"
#include "db/tarndb.h"
#include "families/neuraltarn/neuraltarn.h"
#include "predict/vantapredict.h"
#include "support/family_fixture.h"
#include "support/same_file.h"

namespace train {
namespace {

using familytest::Data;
using core::json::Json;
using predict::RunVantapredict;
using predict::Vantapredict;

// Compared for full equality with the outcome's text, so the two blanks after "data." count.
constexpr char kNoDataText[] = "ERROR No data.  Check if you have correct dependent variable specified.";

// A final newline adds no empty entry, so a header and six rows give 7 lines whether or not the
// file ends with one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<double> Numbers(const std::string& csvLine) {
  std::vector<double> values;
  std::stringstream in(csvLine);
  std::string field;
  std::getline(in, field, ',');  // the row label
  while (std::getline(in, field, ',')) values.push_back(std::stod(field));
  return values;
}

// The logistic model wins only with a strictly higher accuracy. The comparison holds for negative
// values too: -1 against -1 goes to the network, while -1 against -9999999999 goes to the logistic
// model.
TEST(ClassifierChoiceTest, TiesGoToTheNetwork) {
  struct Case {
    double logistic, neural;
    ClassifierWinner expected;
  };
  constexpr Case cases[] = {
      {0.80, 0.80, ClassifierWinner::Neural}, {0.81, 0.80, ClassifierWinner::Logistic},
      {0.79, 0.80, ClassifierWinner::Neural}, {-1, -1, ClassifierWinner::Neural},
      {0.5, -1, ClassifierWinner::Logistic},  {-1, -9999999999.0, ClassifierWinner::Logistic},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseClassifier(c.logistic, c.neural), c.expected) << c.logistic;
}

// The accuracy is compared before it is rounded for the text. 0.749 is therefore rejected against
// 0.75 although both print as 0.75, and an accuracy equal to the threshold passes with nullopt.
TEST(ClassifierChoiceTest, ThresholdRejectsOnlyBelowItWithTwoDecimals) {
  EXPECT_EQ(
      BelowThreshold(0.749, 0.75),
      "Prediction Accuracy below threshold skipping model: Prediction Accuracy of Model=0.75, Threshold "
      "Accuracy=0.75");
  EXPECT_EQ(
      BelowThreshold(-1, 0),
      "Prediction Accuracy below threshold skipping model: Prediction Accuracy of Model=-1.00, Threshold "
      "Accuracy=0.00");
  EXPECT_EQ(BelowThreshold(0.75, 0.75), std::nullopt);
  EXPECT_EQ(BelowThreshold(0, 0), std::nullopt);
}

TEST(ClassifierRecordTest, StoresTheAccuracyWithThreeDecimalsAndTheRequestValues) {
  TrainingRequest request;
  request.filename = "data/cls.csv";
  request.depvar = "label";
  request.deploy = 5;
  request.modelsfolder = "/srv/models";
  request.identifier = "id-3";
  const std::string text = core::json::MarshalIndent(
      TrainingRecord(request, {.algokey = "cls_json",
                                 .model_name = "cls_jsonnn",
                                 .accuracy = 0.8125,
                                 .fieldnames = "Date,a,b",
                                 .results_file = "/srv/models/cls_json_predictions.csv",
                                 .deployed_to = "",
                                 .created = "2024-05-06T07:08:09.5Z",
                                 .threshold = 0.75}));
  EXPECT_EQ(text,
            "{\n"
            " \"Algokey\": \"cls_json\",\n"
            " \"Algo\": \"cls_jsonnn\",\n"
            " \"Forecastaccuracy\": 0.813,\n"
            " \"DependentVariable\": \"label\",\n"
            " \"Filename\": \"data/cls.csv\",\n"
            " \"Fieldnames\": \"Date,a,b\",\n"
            " \"TestResultsFile\": \"/srv/models/cls_json_predictions.csv\",\n"
            " \"Deployed\": 5,\n"
            " \"DeployedTo\": \"\",\n"
            " \"Created\": \"2024-05-06T07:08:09.5Z\",\n"
            " \"Fullpathtomodels\": \"/srv/models\",\n"
            " \"Identifier\": \"id-3\",\n"
            " \"AccuracyThreshold\": 0.75\n"
            "}");
}

// Trains in a working folder of its own: the model database and the models
// folder live there.
class RunallTest : public familytest::FamilyTest {
 protected:
  // The base class goes first because dir_ comes from it. Only after the change of folder does the
  // relative name "models" mean a folder inside dir_; created earlier, it would land in the folder
  // the test program was started from.
  void SetUp() override {
    FamilyTest::SetUp();
    cwd_.emplace(dir_.path());
    std::filesystem::create_directories("models");
  }
  // Undoes SetUp in reverse, so the hold on the working folder ends before the base class tears
  // down its own state.
  void TearDown() override {
    cwd_.reset();
    FamilyTest::TearDown();
  }

  // Writes the rows as a CSV and asks for a single model run on them. The file name decides the
  // key of the training: cls.csv leads to cls_json and one.csv to one_json. Fields not set here,
  // such as deploy, minaccuracy and identifier, keep their defaults unless the test changes them.
  TrainingRequest Request(const Data& data, const std::string& csv = "cls.csv") {
    testsupport::WriteText(File(csv), familytest::CsvText(data));
    TrainingRequest request;
    request.filename = File(csv);
    request.depvar = "label";
    request.modelruns = 1;
    request.modelsfolder = "./models";
    request.passphrase = familytest::kPassphrase;
    return request;
  }

  // Optional because it can be built only in SetUp, when dir_ is ready, and has to end in TearDown
  // before the base class does.
  std::optional<testsupport::ScopedCwd> cwd_;
};

TEST_F(RunallTest, RecordFilesAndDatabaseDescribeTheWinner) {
  const Data data = familytest::TwoColumnData(24, 1);
  TrainingRequest request = Request(data);
  request.identifier = "id-7";
  // A percentage given as text; the record below must show it as the fraction 0.1.
  request.minaccuracy = "10";
  const TrainingOutcome outcome = Runall(request);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
  EXPECT_EQ(outcome.algokey, "cls_json");

  const Json record = Json::parse(outcome.text);
  std::vector<std::string> keys;
  // The keys are collected in the order in which Json yields them. This checks the order in the
  // text only as long as Json keeps it; a sorted map would put "Algo" before "Algokey".
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_THAT(keys,
              ::testing::ElementsAre("Algokey", "Algo", "Forecastaccuracy", "DependentVariable", "Filename",
                                     "Fieldnames", "TestResultsFile", "Deployed", "DeployedTo", "Created",
                                     "Fullpathtomodels", "Identifier", "AccuracyThreshold"));
  EXPECT_EQ(record["Algokey"], "cls_json");
  EXPECT_EQ(record["Algo"], outcome.model_name);
  EXPECT_THAT(outcome.model_name, ::testing::AnyOf("cls_jsonlgt", "cls_jsonnn"));
  const double accuracy = record["Forecastaccuracy"].get<double>();
  // The classes are separable: the winner classifies the six test rows (three
  // of each class) with at most one mistake, far above the training majority.
  EXPECT_GE(accuracy, 5.0 / 6 - 1e-9);
  // The first 18 of the 24 rows train and the last six test. The share is what a model would reach
  // by answering the more frequent training label for the test rows, so the margin of 0.3 shows
  // that the winner learned from the inputs.
  const double majority =
      familytest::MajorityShare({data.y.begin(), data.y.begin() + 18}, {data.y.begin() + 18, data.y.end()});
  EXPECT_GT(accuracy, majority + 0.3) << "majority " << majority;
  EXPECT_LE(accuracy, 1);
  // Rounding once more changes nothing, so the stored value already has at most three decimals.
  EXPECT_EQ(accuracy, algoutils::ToFixed(accuracy, 3));
  EXPECT_EQ(record["DependentVariable"], "label");
  EXPECT_EQ(record["Filename"], request.filename);
  EXPECT_EQ(record["Fieldnames"], "Date,a,b");
  EXPECT_EQ(record["TestResultsFile"], "./models/cls_json_predictions.csv");
  EXPECT_EQ(record["Deployed"], 0);
  EXPECT_EQ(record["DeployedTo"], "Local Machine Models Folder");
  EXPECT_FALSE(record["Created"].get<std::string>().empty());
  EXPECT_EQ(record["Fullpathtomodels"], "./models");
  EXPECT_EQ(record["Identifier"], "id-7");
  EXPECT_DOUBLE_EQ(record["AccuracyThreshold"].get<double>(), 0.1);
  // Indented with one blank per level.
  EXPECT_THAT(outcome.text, ::testing::StartsWith("{\n \"Algokey\": \"cls_json\",\n"));

  // The record is kept twice: as a file equal to the returned text, and in the database under the
  // training key. Both candidates' model files stay in the folder, not just the winner's.
  EXPECT_EQ(Read("models/cls_json_.info"), outcome.text);
  auto stored = tarndb::Opendb("tarn.db", "cls_json", tarndb::kReadRecord, "");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(Json::parse(*stored)["Algo"], outcome.model_name);
  EXPECT_TRUE(Exists("models/cls_jsonlgt"));
  EXPECT_TRUE(Exists("models/cls_jsonnn"));

  // Six test rows, as the file holds them (the classifiers learn them scaled).
  const std::vector<std::string> lines = Lines(Read("models/cls_json_predictions.csv"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Date,a,b,Actuals,Predicted");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], ::testing::StartsWith("d" + std::to_string(17 + i) + ","));
    const std::vector<double> v = Numbers(lines[i]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], data.x[17 + i][0], 1e-5);
    EXPECT_NEAR(v[1], data.x[17 + i][1], 1e-5);
    EXPECT_GE(v[3], 0);  // a probability
    EXPECT_LE(v[3], 1);
  }

  // Trains again with the same request, now over the files and the database record of the first
  // run, and must come back with the same key.
  const TrainingOutcome again = dotraininglogistic(request);
  ASSERT_TRUE(again.error.ok());
  EXPECT_EQ(again.algokey, "cls_json");
}

TEST_F(RunallTest, OneInputColumnPredictsTheRowsAsTheyStand) {
  const Data data = familytest::OneColumnData(16, 2);
  const TrainingOutcome outcome = Runall(Request(data, "one.csv"));
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
  const std::vector<std::string> lines = Lines(Read("models/one_json_predictions.csv"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Date,a,Actuals,Predicted");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<double> v = Numbers(lines[i]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], data.x[11 + i][0], 1e-5);
  }
}

// A one-input classifier (label = x > 50) answers from x as it stands: rows
// of one value are not scaled, in training nor in prediction, since a single
// value would always scale to 1.
TEST_F(RunallTest, OneInputLogisticModelFollowsTheInput) {
  // Even rows climb from 52 and odd rows fall from 46, so the two labels move apart. Rows 18 to
  // 23, the ones kept for testing, hold 88, 10, 92, 6, 96 and 2, all far from the limit of 50.
  Data data;
  for (int i = 0; i < 24; ++i) {
    const double x = i % 2 == 0 ? 52 + 2 * i : 48 - 2 * i;  // 2 .. 98, both labels alternating
    data.x.push_back({x});
    data.y.push_back(x > 50 ? 1 : 0);
  }
  TrainingRequest request = Request(data, "one.csv");
  // Fixed tuning makes the logistic candidate deterministic (the stored tuning
  // is tried first), and an unusable network parameter file leaves the
  // logistic model as the winner.
  testsupport::WriteText(File("models/one_jsonlgt_.param"), "mape,0.000\n0.0005,0.0010,0.5000");
  testsupport::WriteText(File("models/one_jsonnn_.param"), "mape,0.900\n0.5,0.1");
  const TrainingOutcome outcome = Runall(request);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
  // The checks below are about the logistic model, so the test stops here if the network won.
  ASSERT_EQ(outcome.model_name, "one_jsonlgt");

  // Asks by the training key, not by a model name, so the stored record has to lead to the winner.
  // An answer object without Probability1 records a failure and counts as -1.
  auto probability1 = [](const std::string& input) {
    Vantapredict ask;
    ask.Algokey = "one_json";
    ask.Inputdata = input;
    ask.Fullpathtomodels = "./models";
    const Json answer = Json::parse(RunVantapredict(ask, familytest::kPassphrase), nullptr, false);
    EXPECT_TRUE(answer.contains("Probability1")) << input << ": " << answer.dump();
    return answer.value("Probability1", -1.0);
  };
  // If single values were scaled, 100 and 5 would both become 1 and get the same probability, so
  // the gap shows that the raw value reaches the model.
  EXPECT_GT(probability1("100"), probability1("5") + 0.3);

  // Six test rows, three of each label: the predictions follow x.
  const std::vector<std::string> lines = Lines(Read("models/one_json_predictions.csv"));
  ASSERT_EQ(lines.size(), 7u);
  // Both start at the far end of the probability range, so the first row of a label replaces them.
  // The final comparison asks that the lowest score among the ones lies above the highest among
  // the zeros, which needs no decision boundary.
  double lowest_of_ones = 1, highest_of_zeros = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<double> v = Numbers(lines[i]);  // x, actual, predicted
    ASSERT_EQ(v.size(), 3u);
    if (v[1] == 1) lowest_of_ones = std::min(lowest_of_ones, v[2]);
    if (v[1] == 0) highest_of_zeros = std::max(highest_of_zeros, v[2]);
  }
  EXPECT_GT(lowest_of_ones, highest_of_zeros);
}

TEST_F(RunallTest, FailuresAnswerTheirTextsAndStoreNoRecord) {
  struct Case {
    const char* name;
    std::string csv;
    const char* depvar;
    const char* minaccuracy;
    const char* error;
    const char* text;
  };
  const std::string good = familytest::CsvText(familytest::TwoColumnData(12, 3));
  // A single data row leaves nothing to test on. A threshold of 101 percent is above any accuracy,
  // so even a perfect model is turned down. Of the three, only the missing column comes with a
  // text besides its error.
  const Case cases[] = {
      {"missing column", good, "nosuch", "", "No data - check if dependent variable exists.", kNoDataText},
      {"no test rows", "Date,a,b,label\nd1,1,2,1\n", "label", "", "Fatal Error in Logistics Runall", ""},
      {"threshold", good, "label", "101",
       "Prediction Accuracy below threshold skipping model: Prediction Accuracy of Model=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteText(File("bad.csv"), c.csv);
    TrainingRequest request;
    request.filename = File("bad.csv");
    request.depvar = c.depvar;
    request.modelruns = 1;
    request.minaccuracy = c.minaccuracy;
    request.passphrase = familytest::kPassphrase;
    const TrainingOutcome outcome = Runall(request);
    ASSERT_FALSE(outcome.error.ok());
    // Only the start is compared, because the threshold message goes on with the accuracy reached.
    EXPECT_THAT(outcome.error.message(), ::testing::StartsWith(c.error));
    EXPECT_EQ(outcome.text, c.text);
    // The wrapper passes the error message on but returns an empty text and key, even where Runall
    // itself answers with kNoDataText.
    const TrainingOutcome wrapped = dotraininglogistic(request);
    EXPECT_EQ(wrapped.error.message(), outcome.error.message());
    EXPECT_EQ(wrapped.text, "");
    EXPECT_EQ(wrapped.algokey, "");
    EXPECT_FALSE(Exists("models/bad_json_.info"));
    EXPECT_FALSE(Exists("models/bad_json_predictions.csv"));
  }
}

// With mode 1 the copy in models/deploy must match the trained file byte for byte, and the record
// names that folder. Mode 5 still trains and records its number, but leaves DeployedTo empty.
TEST_F(RunallTest, DeployModeOneCopiesTheWinnerIntoTheDeployFolder) {
  TrainingRequest request = Request(familytest::TwoColumnData(16, 4));
  request.deploy = 1;
  const TrainingOutcome outcome = Runall(request);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
  EXPECT_EQ(Json::parse(outcome.text)["DeployedTo"], "Local Machine Deploy Folder");
  EXPECT_TRUE(testsupport::SameFileBytes(File("models/deploy/" + outcome.model_name), File("models/" + outcome.model_name)));

  request.deploy = 5;
  const TrainingOutcome other = Runall(request);
  ASSERT_TRUE(other.error.ok());
  EXPECT_EQ(Json::parse(other.text)["DeployedTo"], "");
  EXPECT_EQ(Json::parse(other.text)["Deployed"], 5);
}

TEST_F(RunallTest, DeployModeOneReportsAFailedCopy) {
  TrainingRequest request = Request(familytest::TwoColumnData(16, 5));
  request.deploy = 1;
  // A plain file under this name keeps a folder of that name from being created, so the copy has
  // to fail. The training still counts as a success, and the reason is reported only in the
  // record's DeployedTo.
  testsupport::WriteText(File("models/deploy"), "not a folder");
  const TrainingOutcome outcome = Runall(request);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.message();
  EXPECT_THAT(Json::parse(outcome.text)["DeployedTo"].get<std::string>(),
              ::testing::StartsWith("ERROR: Deploying to Local Machine Deploy Folder: "));
}

TEST_F(RunallTest, NetworkClassifierAnswersProbabilitiesWhenAskedAsClassifier) {
  // A network model with its record, as a classification training leaves it.
  familytest::Data all = familytest::TwoColumnData(12, 6), test = familytest::TwoColumnData(4, 7);
  // Scaled before training because the prediction path scales the asked row: the input "3,4" has
  // length 5 and reaches the network as 0.6 and 0.8, the values used for the expected answer.
  algoutils::Normalize(all.x);
  algoutils::Normalize(test.x);
  neuraltarn::TrainingOutcome trained =
      neuraltarn::TrainCandidates(all.x, all.y, test.x, test.y, all.x, "net.csv", "label", 1, 0, 1, 0.8, "./models",
                      familytest::kPassphrase);
  // Has to stop the test on failure, since candidates[0] is read below and would not exist in an
  // empty list.
  ASSERT_TRUE(trained.result.error.ok());
  // The record needs only the model name here; it leads from the asked key net_json to the file
  // net_jsonnn.
  testsupport::WriteText(File("models/net_json_.info"), R"({"Algo":"net_jsonnn"})");
  const double expected = algoutils::ToFixed(trained.candidates[0].model.Predict({0.6, 0.8}).front(), 3);

  Vantapredict request;
  request.Algokey = "net_json";
  request.Inputdata = "3,4";
  request.Islogistic = "1";
  const Json answer = Json::parse(RunVantapredict(request, familytest::kPassphrase));
  // The prediction is itself the probability of class 1, rounded to three decimals, and
  // Probability0 is its complement to 1.
  EXPECT_DOUBLE_EQ(answer["Vantaprediction"].get<double>(), expected);
  EXPECT_DOUBLE_EQ(answer["Probability1"].get<double>(), expected);
  EXPECT_DOUBLE_EQ(answer["Probability0"].get<double>(), 1 - expected);
  EXPECT_FALSE(answer.contains("YMean"));
}

}  // namespace
}  // namespace train
