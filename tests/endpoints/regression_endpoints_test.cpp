// Regression training, model information and prediction through the running
// service, as a client sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <regex>

#include <nlohmann/json.hpp>

#include "modelfiles/sealed.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

constexpr char kPassphrase[] = "endpoint-test-passphrase";
constexpr char kEnv[] = "MODELPASSPHRASE=endpoint-test-passphrase\nMORAYDEBUG=1\n";

// The plain text of a stored formula model: 5 * x0 + 7.
constexpr char kFormula5APlus7[] =
    R"({"flavor":"vanilla","model":{"op":{"type":"func","value":"add","operands":[)"
    R"({"type":"func","value":"mul","operands":[{"type":"const","value":"5","operands":[]},)"
    R"({"type":"var","value":"0","operands":[]}]},{"type":"const","value":"7","operands":[]}]},)"
    R"("loss_metric":"mse"}})";

// The plain text of a stored formula model: x0 + 0, the first input itself.
constexpr char kFormulaFirstInput[] =
    R"({"flavor":"vanilla","model":{"op":{"type":"func","value":"add","operands":[)"
    R"({"type":"var","value":"0","operands":[]},{"type":"const","value":"0","operands":[]}]},)"
    R"("loss_metric":"mse"}})";

// y = 3a + 2b + 7 on rows that are not collinear.
std::string ExactLinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    int a = i;
    int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(3 * a + 2 * b + 7) + "\n";
  }
  return csv;
}

class RegressionEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteText(dir_.File("sales.csv"), ExactLinearCsv(24));
    // Training writes into an existing models folder; it does not create it.
    std::filesystem::create_directory(dir_.File("models"));
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  Reply Train(const std::string& csv, const std::string& extra = "") {
    return tarn_->Get("/training?csvfile=" + csv + "&depvar=Y&modelruns=2" + extra);
  }

  // A stored formula model under key with its record and target statistics.
  void WriteFormula(const std::string& key, const char* formula, const std::string& ymean, const std::string& ystd,
                    const std::string& fieldnames = "") {
    nlohmann::json record = {{"Algokey", key}, {"Algo", key + "gp"}, {"DependentVariable", "Y"}};
    if (!fieldnames.empty()) record["Fieldnames"] = fieldnames;
    testsupport::WriteText(dir_.File("models/" + key + "_.info"), record.dump());
    testsupport::WriteText(dir_.File("models/" + key + "_.ymean"), ymean);
    testsupport::WriteText(dir_.File("models/" + key + "_.ystd"), ystd);
    ASSERT_TRUE(modelfiles::EncryptFile(dir_.File("models/" + key + "gp"), formula, kPassphrase).ok());
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

// The answer is the echo line followed by the record.
nlohmann::json RecordOf(const Reply& reply) {
  size_t newline = reply.body.find('\n');
  EXPECT_NE(newline, std::string::npos) << reply.body;
  return nlohmann::json::parse(reply.body.substr(newline + 1), nullptr, false);
}

TEST_F(RegressionEndpoints, TrainDescribeAndPredict) {
  Reply trained = Train("sales.csv");
  ASSERT_EQ(trained.status, 200);
  EXPECT_EQ(trained.body.substr(0, trained.body.find('\n')),
            R"({"Filename":"sales.csv","Depvar":"Y","Modelruns":2,"Classify":0,"Deploy":0,"Tarnremotepath":"","Credsfile":""})");
  nlohmann::json record = RecordOf(trained);
  ASSERT_TRUE(record.is_object()) << trained.body;
  EXPECT_EQ(record["Algokey"], "sales_json");
  EXPECT_EQ(record["DependentVariable"], "Y");
  EXPECT_EQ(record["Fieldnames"], "Date,a,b");
  EXPECT_GT(record["Forecastaccuracy"].get<double>(), 0.99);
  EXPECT_EQ(record["DeployedTo"], "./models");
  EXPECT_EQ(record["TestResultsFile"], "./models/sales_json_predictions.csv");
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  // nlohmann sorts keys; the order itself is checked on the raw text below.
  EXPECT_EQ(keys.size(), 15u);
  std::string body = trained.body;
  EXPECT_LT(body.find("\"Algokey\""), body.find("\"AccuracyThreshold\""));
  EXPECT_LT(body.find("\"Created\""), body.find("\"Fullpathtomodels\""));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("models/sales_json_.info")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("models/sales_json_predictions.csv")));

  Reply info = tarn_->Get("/algoinfo?algokey=sales_json");
  nlohmann::json stored = nlohmann::json::parse(info.body, nullptr, false);
  ASSERT_TRUE(stored.is_object()) << info.body;
  EXPECT_EQ(stored["Algo"], record["Algo"]);
  EXPECT_EQ(stored["Forecastaccuracy"], record["Forecastaccuracy"]);

  // 3*10 + 2*5 + 7 = 47 lies well within the targets' spread.
  Reply predicted = tarn_->Get("/vantapredict?algokey=sales_json&inputdata=10,5&islogistic=0");
  nlohmann::json prediction = nlohmann::json::parse(predicted.body, nullptr, false);
  ASSERT_TRUE(prediction.is_object()) << predicted.body;
  EXPECT_NEAR(prediction["Vantaprediction"].get<double>(), 47, 0.05);
  EXPECT_EQ(prediction["Fullpathtomodels"], "./models");

  // Without islogistic the target statistics are not read: the marker answers.
  Reply marker = tarn_->Get("/vantapredict?algokey=sales_json&inputdata=10,5");
  prediction = nlohmann::json::parse(marker.body, nullptr, false);
  ASSERT_TRUE(prediction.is_object()) << marker.body;
  EXPECT_EQ(prediction["Vantaprediction"], -999);

  // An input that arrives as 10%2C5 is decoded once more.
  Reply encoded = tarn_->Get("/vantapredict?algokey=sales_json&inputdata=10%252C5&islogistic=0");
  prediction = nlohmann::json::parse(encoded.body, nullptr, false);
  ASSERT_TRUE(prediction.is_object()) << encoded.body;
  EXPECT_EQ(prediction["Inputdata"], "10,5");
  EXPECT_NEAR(prediction["Vantaprediction"].get<double>(), 47, 0.05);
}

TEST_F(RegressionEndpoints, EditedRecordFileWinsInAlgoinfo) {
  ASSERT_EQ(Train("sales.csv").status, 200);
  std::string path = dir_.File("models/sales_json_.info");
  std::string text = testsupport::ReadText(path);
  size_t at = text.find("\"Identifier\": \"\"");
  ASSERT_NE(at, std::string::npos) << text;
  size_t dep = text.find("\"DependentVariable\": \"Y\"");
  ASSERT_NE(dep, std::string::npos);
  text.replace(dep, std::string("\"DependentVariable\": \"Y\"").size(), "\"DependentVariable\": \"Edited\"");
  testsupport::WriteText(path, text);
  Reply info = tarn_->Get("/algoinfo?algokey=sales_json");
  nlohmann::json stored = nlohmann::json::parse(info.body, nullptr, false);
  ASSERT_TRUE(stored.is_object()) << info.body;
  EXPECT_EQ(stored["DependentVariable"], "Edited");
  // It is in the database now: the key list holds it.
  EXPECT_NE(tarn_->Get("/getalgokeys?algokey=all").body.find("sales_json"), std::string::npos);
}

TEST_F(RegressionEndpoints, RequestErrorsAndUnknownKeys) {
  Reply no_depvar = tarn_->Get("/training?csvfile=sales.csv");
  EXPECT_EQ(no_depvar.status, 200);
  EXPECT_NE(no_depvar.body.find("\n{Error: No data - check if dependent variable exists.}"), std::string::npos)
      << no_depvar.body;

  Reply bad_runs = tarn_->Get("/training?csvfile=sales.csv&depvar=Y&modelruns=abc");
  EXPECT_EQ(bad_runs.status, 400);
  EXPECT_NE(bad_runs.body.find("abc"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("models/sales_json_.info")));

  // Run counts outside 1 ... 10000: the echo, then a clear error; no model.
  for (const char* runs : {"0", "-3", "10001", "2147483647"}) {
    Reply refused = tarn_->Get(std::string("/training?csvfile=sales.csv&depvar=Y&classify=0&modelruns=") + runs);
    EXPECT_EQ(refused.status, 200) << runs;
    EXPECT_NE(refused.body.find(std::string("\"Modelruns\":") + runs), std::string::npos) << refused.body;
    EXPECT_NE(refused.body.find(std::string("\n{Error: modelruns must be between 1 and 10000, not ") + runs + "}"),
              std::string::npos)
        << refused.body;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("models/sales_json_.info")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("models/sales_jsonlrg")));

  Reply tuner = Train("sales.csv", "&modelsearchtuner=150");
  EXPECT_EQ(tuner.body.find("modelsearchtuner"), std::string::npos);
  EXPECT_NE(tarn_->Stdout().find("Model Search Tuner Set At: 80"), std::string::npos);

  EXPECT_EQ(tarn_->Get("/algoinfo?algokey=nosuch_json").body, "{Error:Key not found}");
  EXPECT_EQ(tarn_->Get("/vantapredict?algokey=nosuch_json&inputdata=1,2&islogistic=0").body, "");
  EXPECT_EQ(tarn_->Get("/vantapredict?algokey=nosuch_json&inputdata=1,2").body, "");

  // A record beside the models folder is never reached through "../".
  testsupport::WriteText(dir_.File("x_json_.info"), testsupport::ReadText(dir_.File("models/sales_json_.info")));
  testsupport::WriteText(dir_.File("x_json_.ymean"), "50.000");
  testsupport::WriteText(dir_.File("x_json_.ystd"), "10.000");
  EXPECT_EQ(tarn_->Get("/vantapredict?algokey=../x_json&inputdata=1,2&islogistic=0").body, "");
  EXPECT_EQ(tarn_->Get("/algoinfo?algokey=../x_json").body, "{Error:Key not found}");
}

TEST_F(RegressionEndpoints, ParallelTrainingsBothStoreTheirRecords) {
  testsupport::WriteText(dir_.File("north.csv"), ExactLinearCsv(30));
  auto first = std::async(std::launch::async, [&] { return Train("sales.csv"); });
  auto second = std::async(std::launch::async, [&] { return Train("north.csv"); });
  EXPECT_TRUE(RecordOf(first.get()).is_object());
  EXPECT_TRUE(RecordOf(second.get()).is_object());
  std::string keys = tarn_->Get("/getalgokeys?algokey=all").body;
  EXPECT_NE(keys.find("\"north_json\""), std::string::npos) << keys;
  EXPECT_NE(keys.find("\"sales_json\""), std::string::npos) << keys;
}

TEST_F(RegressionEndpoints, EveryFamilyTriesAndAStoredProgramIsServed) {
  nlohmann::json record = RecordOf(Train("sales.csv"));
  ASSERT_TRUE(record.is_object());
  const std::string console = tarn_->Stdout();
  for (const char* line : {"INFO [Run Lineargradient]", "INFO [Run ridge]", "INFO [writeProgram ]"})
    EXPECT_NE(console.find(line), std::string::npos) << line;
  for (const char* model : {"sales_jsonlgr", "sales_jsonlrg", "sales_jsongp", "sales_jsonrdg"})
    EXPECT_TRUE(std::filesystem::exists(dir_.File(std::string("models/") + model))) << model;

  // Whichever family won, the formula program it also stored is served once
  // the record names it.
  std::string path = dir_.File("models/sales_json_.info");
  std::string text = testsupport::ReadText(path);
  const std::string algo = "\"Algo\": \"" + record["Algo"].get<std::string>() + "\"";
  size_t at = text.find(algo);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, algo.size(), "\"Algo\": \"sales_jsongp\"");
  testsupport::WriteText(path, text);
  nlohmann::json prediction = nlohmann::json::parse(
      tarn_->Get("/vantapredict?algokey=sales_json&inputdata=10,5&islogistic=0").body, nullptr, false);
  ASSERT_TRUE(prediction.is_object());
  EXPECT_EQ(prediction["Algo"], "sales_jsongp");
  EXPECT_NE(prediction["Vantaprediction"], -999);
}

// Names model as the key's winner in its record file, as if it had won.
void NameWinner(const std::string& record_path, const std::string& model) {
  nlohmann::json record = nlohmann::json::parse(testsupport::ReadText(record_path));
  record["Algo"] = model;
  testsupport::WriteText(record_path, record.dump(1));
}

// Every family reads a row of the wrong width differently (extra values
// ignored, missing ones read as 0, a formula variable past the row's end);
// the endpoint answers one error naming both counts before any family is
// asked, and a row of the right width still predicts.
TEST_F(RegressionEndpoints, EveryFamilyRefusesAnotherNumberOfInputs) {
  ASSERT_EQ(Train("sales.csv").status, 200);
  // Two inputs a, b; label 1 when a exceeds b.
  std::string classes = "Date,a,b,label\n";
  for (int i = 1; i <= 24; ++i) {
    const int a = i % 10 + 1, b = (i * 7) % 10 + 1;
    classes += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
               (a > b ? "1" : "0") + "\n";
  }
  testsupport::WriteText(dir_.File("cls.csv"), classes);
  ASSERT_EQ(tarn_->Get("/training?csvfile=cls.csv&depvar=label&modelruns=1&classify=1").status, 200);

  struct Model {
    const char* key;
    const char* name;
    const char* ask;  // the rest of the query
  };
  std::vector<Model> models = {{"sales_json", "sales_jsonlgr", "&islogistic=0"},
                               {"sales_json", "sales_jsonlrg", "&islogistic=0"},
                               {"sales_json", "sales_jsonrdg", "&islogistic=0"},
                               {"sales_json", "sales_jsongp", "&islogistic=0"},
                               {"cls_json", "cls_jsonlgt", ""},
                               {"cls_json", "cls_jsonnn", ""}};
  // Boosting stores a model only when it beats its own earlier runs.
  if (std::filesystem::exists(dir_.File("models/sales_jsongb"))) {
    models.push_back({"sales_json", "sales_jsongb", "&islogistic=0"});
  }
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(std::filesystem::exists(dir_.File(std::string("models/") + m.name)));
    NameWinner(dir_.File(std::string("models/") + m.key + "_.info"), m.name);
    const std::string ask = std::string("/vantapredict?algokey=") + m.key + m.ask + "&inputdata=";
    EXPECT_EQ(tarn_->Get(ask + "10").body, "The model takes 2 input values (a,b) but inputdata holds 1 input value");
    EXPECT_EQ(tarn_->Get(ask + "10,5,3").body,
              "The model takes 2 input values (a,b) but inputdata holds 3 input values");
    EXPECT_EQ(tarn_->Get(ask).body, "The model takes 2 input values (a,b) but inputdata holds 0 input values");
    const nlohmann::json answer = nlohmann::json::parse(tarn_->Get(ask + "10,5").body, nullptr, false);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["Algo"], m.name);
    EXPECT_TRUE(answer["Vantaprediction"].is_number());
  }
  EXPECT_NE(tarn_->Stdout().find("ERROR [vantapredict The model takes 2 input values (a,b) but inputdata holds 3"),
            std::string::npos);
}

// A prediction the plausibility check replaces by the target mean is
// answered as the mean, and the console says what the model predicted and
// which band it missed.
TEST_F(RegressionEndpoints, ReplacedPredictionIsReportedOnTheConsole) {
  nlohmann::json record = RecordOf(Train("sales.csv"));
  ASSERT_TRUE(record.is_object());
  const std::regex warn(R"(WARN \[vantapredict prediction -?[0-9.e+]+ replaced by the target mean [0-9.]+: )"
                        R"((at least three times the target mean|outside the plausible band [0-9.-]+ to [0-9.]+)\])");
  const std::string ask = "/vantapredict?algokey=sales_json&islogistic=0&inputdata=";
  // y = 3a + 2b + 7: inside the data, no warning.
  nlohmann::json inside = nlohmann::json::parse(tarn_->Get(ask + "12,5").body, nullptr, false);
  ASSERT_TRUE(inside.is_object());
  EXPECT_NE(inside["Vantaprediction"], inside["YMean"]);
  EXPECT_FALSE(std::regex_search(tarn_->Stdout(), warn));
  // Far outside: the mean is answered and the raw prediction reported.
  nlohmann::json outside = nlohmann::json::parse(tarn_->Get(ask + "1000,1000").body, nullptr, false);
  ASSERT_TRUE(outside.is_object());
  EXPECT_EQ(outside["Vantaprediction"], outside["YMean"]);
  EXPECT_TRUE(std::regex_search(tarn_->Stdout(), warn)) << tarn_->Stdout();
}

// A stored formula of known value, 5 * x0 + 7, with target statistics of
// mean 46.278 and spread 16.559 (bounds 26.407 .. 66.149). Its 57 at (10, 5)
// and 37 at (6, 1) lie within the bounds and away from the mean, so the
// formula's own values are answered, not the mean that the plausibility check
// puts in place of an implausible value; 507 at (100, 100) is over three times
// the mean and is answered as the mean.
TEST_F(RegressionEndpoints, StoredFormulaAnswersItsOwnValueWhenPlausible) {
  testsupport::WriteText(dir_.File("models/formula_json_.info"),
                         R"({"Algokey":"formula_json","Algo":"formula_jsongp","DependentVariable":"Y"})");
  testsupport::WriteText(dir_.File("models/formula_json_.ymean"), "46.278");
  testsupport::WriteText(dir_.File("models/formula_json_.ystd"), "16.559");
  ASSERT_TRUE(modelfiles::EncryptFile(dir_.File("models/formula_jsongp"), kFormula5APlus7, kPassphrase).ok());
  struct Case {
    const char* input;
    double expected;
  };
  for (const Case& c : {Case{"10,5", 57}, Case{"6,1", 37}, Case{"100,100", 46.278}}) {
    const Reply reply =
        tarn_->Get(std::string("/vantapredict?algokey=formula_json&islogistic=0&inputdata=") + c.input);
    const nlohmann::json prediction = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(prediction.is_object()) << c.input << ": " << reply.body << tarn_->Stdout();
    EXPECT_EQ(prediction["Algo"], "formula_jsongp");
    EXPECT_DOUBLE_EQ(prediction["YMean"].get<double>(), 46.278);
    EXPECT_DOUBLE_EQ(prediction["Vantaprediction"].get<double>(), c.expected) << c.input;
  }
}

// The plausibility check through the service, with a stored formula that
// predicts its first input: the documented answers for mean 50 and spread 10
// stay, and for a target whose mean lies near zero (or below it) every
// prediction within the band mean +- 1.2 spread is answered as it is, not as
// the mean.
TEST_F(RegressionEndpoints, PlausibilityCheckKeepsPredictionsWithinTheBand) {
  WriteFormula("fifty_json", kFormulaFirstInput, "50", "10");
  WriteFormula("nearzero_json", kFormulaFirstInput, "0.542", "6.9");
  WriteFormula("negative_json", kFormulaFirstInput, "-0.5", "6.9");
  struct Case {
    const char* key;
    const char* input;
    double expected;
  };
  const Case cases[] = {
      {"fifty_json", "80", 50},   {"fifty_json", "66", 66},      {"fifty_json", "35", 35},
      {"fifty_json", "151", 50},  {"fifty_json", "55", 55},      {"nearzero_json", "5", 5},
      {"nearzero_json", "-7", -7}, {"nearzero_json", "8.8", 8.8}, {"nearzero_json", "0", 0},
      {"nearzero_json", "1.7", 1.7}, {"nearzero_json", "30", 0.542}, {"negative_json", "-5", -5},
      {"negative_json", "3", 3},  {"negative_json", "20", -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.input);
    const Reply reply =
        tarn_->Get(std::string("/vantapredict?islogistic=0&algokey=") + c.key + "&inputdata=" + c.input);
    const nlohmann::json prediction = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(prediction.is_object()) << reply.body << tarn_->Stdout();
    EXPECT_DOUBLE_EQ(prediction["Vantaprediction"].get<double>(), c.expected);
  }
  // Without islogistic the statistics are not read: the marker answers.
  const nlohmann::json marker =
      nlohmann::json::parse(tarn_->Get("/vantapredict?algokey=nearzero_json&inputdata=5").body, nullptr, false);
  ASSERT_TRUE(marker.is_object());
  EXPECT_EQ(marker["Vantaprediction"], -999);
}

// Input values that are no finite numbers are refused with their position
// and input, before the family is asked (the key below has no model file, so
// a family would answer that it cannot open it); blanks around a value do not
// count.
TEST_F(RegressionEndpoints, InputValuesThatAreNoNumbersAreRefused) {
  WriteFormula("formula_json", kFormula5APlus7, "46.278", "16.559", "Date,a,b");
  testsupport::WriteText(dir_.File("models/nomodel_json_.info"),
                         R"({"Algo":"nomodel_jsongp","Fieldnames":"Date,a,b"})");
  testsupport::WriteText(dir_.File("models/nomodel_json_.ymean"), "46.278");
  testsupport::WriteText(dir_.File("models/nomodel_json_.ystd"), "16.559");
  struct Case {
    const char* inputdata;  // as sent in the query
    const char* answer;
  };
  const Case cases[] = {
      {"10,abc", "inputdata value 2 \"abc\" (input b) cannot be read as a number"},
      {"10,", "inputdata value 2 \"\" (input b) cannot be read as a number"},
      {",5", "inputdata value 1 \"\" (input a) cannot be read as a number"},
      {"nan,5", "inputdata value 1 \"nan\" (input a) is not a finite number"},
      {"10,inf", "inputdata value 2 \"inf\" (input b) is not a finite number"},
      {"%EF%BC%91%EF%BC%90,5",
       "inputdata value 1 \"\xEF\xBC\x91\xEF\xBC\x90\" (input a) cannot be read as a number"},
      {"10%252Cabc", "inputdata value 2 \"abc\" (input b) cannot be read as a number"},  // decoded once more
  };
  for (const char* key : {"formula_json", "nomodel_json"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + " " + c.inputdata);
      const Reply reply =
          tarn_->Get(std::string("/vantapredict?islogistic=0&algokey=") + key + "&inputdata=" + c.inputdata);
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, c.answer);
      EXPECT_NE(tarn_->Stdout().find(std::string("ERROR [vantapredict ") + c.answer + "]"), std::string::npos);
    }
  }
  // 5 * 10 + 7, however the blanks stand; the answer echoes the text as sent.
  for (const char* sent : {"10,5", "%2010%20,5", "10,%095.0%20%20"}) {
    SCOPED_TRACE(sent);
    const Reply reply = tarn_->Get(std::string("/vantapredict?islogistic=0&algokey=formula_json&inputdata=") + sent);
    const nlohmann::json prediction = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(prediction.is_object()) << reply.body;
    EXPECT_DOUBLE_EQ(prediction["Vantaprediction"].get<double>(), 57);
  }
  const nlohmann::json echoed = nlohmann::json::parse(
      tarn_->Get("/vantapredict?islogistic=0&algokey=formula_json&inputdata=%2010%20,5").body, nullptr, false);
  ASSERT_TRUE(echoed.is_object());
  EXPECT_EQ(echoed["Inputdata"], " 10 ,5");
}

// A csvfile whose base name can name no key and a deploy value that names no
// mode are refused after the echo line, and nothing is written.
TEST_F(RegressionEndpoints, TrainingRefusesUnusableCsvNamesAndDeployModes) {
  testsupport::WriteText(dir_.File("back\\slash.csv"), ExactLinearCsv(24));
  const std::string bad_mode =
      "deploy must be 0 (keep), 1 (local deploy folder), 2 (remote deploy folder) or 3 (remote models folder), not ";
  struct Case {
    const char* query;  // after /training?depvar=Y&modelruns=2&
    std::string error;
  };
  const Case cases[] = {
      {"csvfile=back%5Cslash.csv",
       "the base name back\\slash of csvfile holds a backslash, which no algorithm key may hold"},
      {"csvfile=back%5Cslash.csv&classify=1",
       "the base name back\\slash of csvfile holds a backslash, which no algorithm key may hold"},
      // The file read would be sales.csv, every model file named after "sales.csv".
      {"csvfile=sales.csv%00.csv", "csvfile holds a NUL byte, which no file name can hold"},
      {"csvfile=sales.csv&deploy=7", bad_mode + "7"},
      {"csvfile=sales.csv&deploy=-1", bad_mode + "-1"},
      {"csvfile=sales.csv&deploy=4&classify=1", bad_mode + "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Reply reply = tarn_->Get(std::string("/training?depvar=Y&modelruns=2&") + c.query);
    ASSERT_EQ(reply.status, 200);
    const size_t newline = reply.body.find('\n');
    ASSERT_NE(newline, std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.substr(newline + 1), "{Error: " + c.error + "}");
    EXPECT_NE(tarn_->Stdout().find("ERROR [training - " + c.error + "]"), std::string::npos);
  }
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.File("models")))
    written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, (std::vector<std::string>{"deploy"}));  // made at start
  // The echo line shows the value as sent.
  EXPECT_NE(tarn_->Get("/training?depvar=Y&csvfile=sales.csv&deploy=7").body.find(R"("Deploy":7,)"),
            std::string::npos);
}

}  // namespace
