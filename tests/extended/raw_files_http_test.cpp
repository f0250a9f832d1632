// Raw CSV files (empty cells, missing-value markers, a text column) through
// the real binary: families=all learns a preparation beside each model, and
// /vantapredict, /tarnoptimize and /predictrows read raw rows with it; the
// standard competition refuses such a file as it always did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "modelfiles/sealed.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

constexpr char kPassphrase[] = "raw-files-pass-phrase";
constexpr char kEnv[] = "MORAYDEBUG=1\nMODELPASSPHRASE=raw-files-pass-phrase\n";
constexpr char kNoDataAnswer[] = "{Error: No data - check if dependent variable exists.}";
constexpr char kReadsRawLine[] = "Training data - families=all reads files with empty cells and text columns]";
// Every family of a families=all regression training.
const std::vector<std::string> kRegressionModels = {"jsonlgr", "jsonlrg", "jsongp", "jsongb", "jsonrdg", "jsonbtr"};

// y = 3 size + 10 [red] - 5 [green] + 2 weight, small noise. Every 9th size
// is empty and every 13th "NA", every 11th colour "?", every 17th target
// (from row 5) empty; red is the most frequent colour. junk_training scrambles
// the training rows (sizes shifted by 3, targets random) and keeps the test rows.
struct RawFile {
  std::string text;
  double size_fill = 0;  // the mean of the training rows' sizes
};

RawFile ShopCsv(bool junk_training) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> size(0, 10), weight(1, 5), junk(0, 60);
  std::normal_distribution<double> noise(0, 0.2);
  std::discrete_distribution<int> colour({5, 3, 2});
  const char* colours[] = {"red", "blue", "green"};
  const double offsets[] = {10, 0, -5};
  constexpr int kRows = 90;
  int kept = 0;
  for (int i = 0; i < kRows; ++i) kept += i % 17 == 5 ? 0 : 1;
  const int ntrain = static_cast<int>(std::ceil(kept * 0.75));
  RawFile file;
  file.text = "Date,size,colour,weight,y\n";
  double sum = 0;
  int numbers = 0, row = 0;
  for (int i = 0; i < kRows; ++i) {
    double s = size(rng);
    const int c = colour(rng);
    const double w = weight(rng), y = 3 * s + offsets[c] + 2 * w + noise(rng);
    const double junk_y = junk(rng);
    const bool target = i % 17 != 5;
    const bool training = target && row < ntrain;
    if (target) ++row;
    if (junk_training && training) s += 3;
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.3f", s);
    std::string size_cell = i % 9 == 0 ? "" : i % 13 == 0 ? "NA" : cell;
    if (training && !size_cell.empty() && size_cell != "NA") {
      sum += std::stod(size_cell);
      ++numbers;
    }
    std::snprintf(cell, sizeof cell, "%.3f", junk_training && training ? junk_y : y);
    file.text += "d" + std::to_string(i) + "," + size_cell + "," + (i % 11 == 0 ? "?" : colours[c]) + "," +
                 std::to_string(w) + "," + (target ? cell : "") + "\n";
  }
  file.size_fill = sum / numbers;
  return file;
}

// label 1 when 2 size + 4 [tall] > 12; every 7th size missing, every 10th kind empty.
std::string KindsCsv() {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> size(0, 10);
  std::bernoulli_distribution tall(0.5);
  std::string text = "Id,size,kind,label\n";
  for (int i = 0; i < 120; ++i) {
    const double s = size(rng);
    const bool t = tall(rng);
    text += "r" + std::to_string(i) + "," + (i % 7 == 0 ? "" : std::to_string(s)) + "," +
            (i % 10 == 0 ? "" : t ? "tall" : "short") + "," + (2 * s + (t ? 4 : 0) > 12 ? "1" : "0") + "\n";
  }
  return text;
}

class RawFilesHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "models");
    shop_ = ShopCsv(false);
    testsupport::WriteText(dir_.File("shop.csv"), shop_.text);
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env(kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }
  // The body a training answers after its echo line.
  std::string TrainText(const std::string& query) {
    const Reply reply = tarn_->Get("/training?" + query);
    EXPECT_EQ(reply.status, 200) << reply.error;
    const size_t echo_end = reply.body.find('\n');
    return echo_end == std::string::npos ? reply.body : reply.body.substr(echo_end + 1);
  }
  json Train(const std::string& query) {
    last_answer_ = TrainText(query);
    return json::parse(last_answer_, nullptr, false);
  }
  std::string ShopQuery() const { return "csvfile=" + dir_.File("shop.csv") + "&depvar=y&modelruns=2"; }
  std::string PredictBody(const std::string& input, const std::string& more = "&islogistic=0") {
    return tarn_->Get("/vantapredict?algokey=shop_json" + more + "&inputdata=" + input).body;
  }
  double Predict(const std::string& input, const std::string& more = "&islogistic=0") {
    const json answer = json::parse(PredictBody(input, more), nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer.contains("Vantaprediction")) << input << " " << answer.dump();
    return answer.is_object() ? answer.value("Vantaprediction", -1.0) : -1;
  }
  std::string Models(const std::string& name) const { return dir_.File("models/" + name); }
  std::string Bytes(const std::string& name) const {
    return fs::exists(Models(name)) ? testsupport::ReadText(Models(name)) : "";
  }
  size_t Count(const std::string& text) const {
    const std::string out = tarn_->Stdout();
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
  RawFile shop_;
  std::string last_answer_;
};

TEST_F(RawFilesHttp, AllFamiliesLearnARawFileAndPredictRawRows) {
  const json record = Train(ShopQuery() + "&families=all&deploy=1");
  ASSERT_TRUE(record.is_object()) << last_answer_ << tarn_->Stdout();
  // The record names the raw inputs; rows without a target are left out.
  EXPECT_EQ(record["Fieldnames"], "Date,size,colour,weight");
  EXPECT_EQ(Count("INFO [Runallxp Training data - 5 rows without a value of y left out]"), 1u) << tarn_->Stdout();
  for (const std::string& suffix : kRegressionModels) {
    EXPECT_TRUE(fs::exists(Models("shop_" + suffix + "_.prep"))) << suffix;
  }
  const std::string winner = record["Algo"];
  EXPECT_TRUE(fs::exists(Models("deploy/" + winner + "_.prep"))) << winner;

  const double red = Predict("5,red,3");
  EXPECT_NEAR(red, 31, 3);
  // Blanks, an empty value and the markers are missing values; a level the
  // training rows did not hold counts as a missing one.
  EXPECT_EQ(Predict(" 5 , red , 3 "), red);
  const double no_colour = Predict("5,,3");
  EXPECT_GT(std::fabs(no_colour - red), 1) << no_colour;
  EXPECT_EQ(Predict("5,purple,3"), no_colour);
  EXPECT_EQ(Predict("5,null,3"), no_colour);
  EXPECT_EQ(Predict("5,NA,3"), no_colour);
  char fill[40];
  std::snprintf(fill, sizeof fill, "%.17g", shop_.size_fill);
  EXPECT_EQ(Predict(",red,3"), Predict(std::string(fill) + ",red,3"));
  EXPECT_EQ(Predict("%3F,red,3"), Predict(std::string(fill) + ",red,3"));
  // The deployed copies read raw rows with the deployed preparation.
  EXPECT_EQ(Predict("5,purple,3", "&islogistic=0&usedeploy=1"), no_colour);
  fs::create_directories(dir_.path() / "deploy");
  ASSERT_EQ(tarn_->Get("/movetodeploy?algokey=shop_json&mode=1").body, "{Deploy:1}");
  EXPECT_TRUE(fs::exists(dir_.File("deploy/" + winner + "_.prep")));
  EXPECT_EQ(Predict("5,purple,3", "&islogistic=0&fullpathtomodels=./deploy"), no_colour);

  // What the preparation cannot read is named.
  EXPECT_EQ(PredictBody("abc,red,3"),
            "inputdata value 1 \"abc\" (input size) is neither a number nor a missing value");
  EXPECT_EQ(PredictBody("5,red,1e999"),
            "inputdata value 3 \"1e999\" (input weight) is neither a number nor a missing value");
  EXPECT_THAT(PredictBody("5,red"), ::testing::HasSubstr("The model takes 3 input values"));

  // The optimizer searches the numeric inputs with the colour held at red,
  // the most frequent level.
  const json optimum = json::parse(
      tarn_->Get("/tarnoptimize?algokey=shop_json&constraints=size:1:9&ismin=0").body, nullptr, false);
  ASSERT_TRUE(optimum.is_object() && optimum.contains("OptimizedValues")) << optimum.dump() << tarn_->Stdout();
  const json& values = optimum["OptimizedValues"]["OptimalValues"];
  ASSERT_EQ(values.size(), 2u) << values.dump();
  const double size = values[0].value("size", -1.0), weight = values[1].value("weight", -1.0);
  EXPECT_GE(size, 1);
  EXPECT_LE(size, 9);
  EXPECT_NEAR(optimum["OptimizedValues"]["ObjectiveFunctionValue"].get<double>(),
              Predict(std::to_string(size) + ",red," + std::to_string(weight)), 0.1)
      << optimum.dump();

  // A prepared model is not written as code.
  EXPECT_THAT(tarn_->Get("/export?algokey=shop_json&lang=c").body,
              ::testing::HasSubstr("cannot be exported: it was trained on raw rows"));
}

// The console names a prepared model's inputs as its preparation makes them:
// one input per kept level of the text column, the levels most frequent first.
TEST_F(RawFilesHttp, TheConsoleNamesAPreparedModelsInputsByItsPreparation) {
  ASSERT_TRUE(Train(ShopQuery() + "&families=all").is_object()) << last_answer_;
  const std::vector<std::string> inputs = {"size", "colour=red", "colour=blue", "colour=green", "weight"};
  const json coefficients = json::parse(tarn_->Get("/console/api/coefficients?key=shop_json").body, nullptr, false);
  ASSERT_TRUE(coefficients.is_object() && !coefficients["models"].empty()) << coefficients.dump();
  for (const json& model : coefficients["models"]) {
    std::vector<std::string> names;
    for (const json& value : model["coefficients"])
      if (value["name"] != "intercept") names.push_back(value["name"]);
    EXPECT_EQ(names, inputs) << model.dump();
  }
  const json formulas = json::parse(tarn_->Get("/console/api/formulas?key=shop_json").body, nullptr, false);
  ASSERT_TRUE(formulas.is_object() && !formulas["models"].empty()) << formulas.dump();
  for (const json& model : formulas["models"]) {
    EXPECT_FALSE(model.contains("error")) << model.dump();
    EXPECT_THAT(model.value("formula", std::string()), ::testing::Not(::testing::ContainsRegex("x[0-9]")))
        << model.dump();
  }
}

TEST_F(RawFilesHttp, PredictRowsReadsRawRowsAndRefusesTheUnreadableOnes) {
  ASSERT_TRUE(Train(ShopQuery() + "&families=all").is_object()) << last_answer_ << tarn_->Stdout();
  const double red = Predict("5,red,3"), no_colour = Predict("5,,3"), filled = Predict(",blue,2");
  const Reply csv = tarn_->SendWithBody("POST", "/predictrows?algokey=shop_json",
                                        "Date,size,colour,weight\nx,5,red,3\ny,5,,3\nz,5,purple,3\nw,,blue,2\n"
                                        "v,abc,red,3\n",
                                        {{"Content-Type", "text/csv"}});
  ASSERT_EQ(csv.status, 200) << csv.body;
  char expected[400];
  std::snprintf(expected, sizeof expected,
                "Row,size,colour,weight,Vantaprediction,Error\n1,5,red,3,%s,\n2,5,,3,%s,\n3,5,purple,3,%s,\n"
                "4,,blue,2,%s,\n5,abc,red,3,,\"value 1 \"\"abc\"\" (input size) is neither a number nor a "
                "missing value\"\n",
                json(red).dump().c_str(), json(no_colour).dump().c_str(), json(no_colour).dump().c_str(),
                json(filled).dump().c_str());
  EXPECT_EQ(csv.body, expected);

  const Reply rows = tarn_->SendWithBody(
      "POST", "/predictrows?algokey=shop_json",
      R"([[5, "red", 3], {"size": null, "colour": "blue", "weight": 2}, [5, "purple", 3], [5, true, 3], ["x", "red", 3], [5, "red", 1e999]])",
      {{"Content-Type", "application/json"}});
  ASSERT_EQ(rows.status, 200) << rows.body;
  const json answer = json::parse(rows.body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << rows.body;
  EXPECT_EQ(answer["Predicted"], 3);
  EXPECT_EQ(answer["Refused"], 3);
  EXPECT_EQ(answer["Rows"][0]["Vantaprediction"], red);
  EXPECT_EQ(answer["Rows"][1]["Vantaprediction"], filled);
  EXPECT_EQ(answer["Rows"][2]["Vantaprediction"], no_colour);
  EXPECT_EQ(answer["Rows"][3]["Error"], "value 2 true (input colour) is neither a number, a text nor null");
  EXPECT_EQ(answer["Rows"][4]["Error"], "value 1 \"x\" (input size) is neither a number nor a missing value");
  // An overflowing number is no missing value: the row does not parse.
  EXPECT_EQ(answer["Rows"][5]["Error"], "the row is neither an array of values nor an object naming the inputs");
}

// A retraining whose new models are worse keeps the stored ones, and each
// kept model keeps the preparation it was trained with; a replaced model
// gets the new one.
TEST_F(RawFilesHttp, AKeptModelKeepsItsPreparation) {
  const json first = Train(ShopQuery() + "&families=all");
  ASSERT_TRUE(first.is_object()) << last_answer_ << tarn_->Stdout();
  std::map<std::string, std::pair<std::string, std::string>> before;  // model, preparation
  for (const std::string& suffix : kRegressionModels) {
    before[suffix] = {Bytes("shop_" + suffix), Bytes("shop_" + suffix + "_.prep")};
  }
  const double missing_size = Predict(",red,3");
  // One family loses its model: it must store its new one, with the new preparation.
  const std::string winner = std::string(first["Algo"]).substr(std::string("shop_").size());
  const std::string lost = winner == kRegressionModels[4] ? kRegressionModels[3] : kRegressionModels[4];
  fs::remove(Models("shop_" + lost));

  // The same test rows after training rows that teach nothing.
  const RawFile junk = ShopCsv(true);
  testsupport::WriteText(dir_.File("shop.csv"), junk.text);
  const json second = Train(ShopQuery() + "&families=all");
  ASSERT_TRUE(second.is_object()) << last_answer_ << tarn_->Stdout();
  EXPECT_EQ(second["Algo"], first["Algo"]);
  EXPECT_TRUE(Bytes("shop_" + winner) == before[winner].first) << "the stored winner was replaced";
  EXPECT_TRUE(Bytes("shop_" + winner + "_.prep") == before[winner].second) << "its preparation was replaced";
  // The kept model still fills a missing size with the first file's mean.
  EXPECT_EQ(Predict(",red,3"), missing_size);
  for (const std::string& suffix : kRegressionModels) {
    const bool model_kept = Bytes("shop_" + suffix) == before[suffix].first;
    EXPECT_EQ(Bytes("shop_" + suffix + "_.prep") == before[suffix].second, model_kept) << suffix;
  }
  ASSERT_TRUE(fs::exists(Models("shop_" + lost))) << tarn_->Stdout();
  auto plain = modelfiles::OpenSealedFile(Models("shop_" + lost + "_.prep"), kPassphrase);
  ASSERT_TRUE(plain.ok()) << plain.message();
  const json preparation = json::parse(*plain, nullptr, false);
  ASSERT_TRUE(preparation.is_object()) << *plain;
  EXPECT_EQ(preparation["Columns"][0]["Fill"].get<double>(), junk.size_fill) << *plain;
  EXPECT_NE(junk.size_fill, shop_.size_fill);
}

// The standard competition answers a raw file as before; the console adds
// that families=all reads it. A file neither reads gets no such line.
TEST_F(RawFilesHttp, TheStandardCompetitionRefusesARawFileAsBefore) {
  EXPECT_EQ(TrainText(ShopQuery()), kNoDataAnswer);
  EXPECT_EQ(Count("INFO [Runallxp " + std::string(kReadsRawLine)), 1u) << tarn_->Stdout();
  testsupport::WriteText(dir_.File("kinds.csv"), KindsCsv());
  EXPECT_EQ(TrainText("csvfile=" + dir_.File("kinds.csv") + "&depvar=label&modelruns=2&classify=1"),
            kNoDataAnswer);
  EXPECT_EQ(Count("INFO [Runall Logisticregression " + std::string(kReadsRawLine)), 1u) << tarn_->Stdout();
  EXPECT_FALSE(fs::exists(Models("shop_jsonlgr")));

  // A target that is text: neither competition reads the file.
  testsupport::WriteText(dir_.File("texty.csv"), "Date,a,y\nd1,1,2\nd2,2,high\nd3,3,4\nd4,4,5\n");
  const std::string texty = "csvfile=" + dir_.File("texty.csv") + "&depvar=y&modelruns=2";
  EXPECT_EQ(TrainText(texty), kNoDataAnswer);
  EXPECT_EQ(TrainText(texty + "&families=all"), kNoDataAnswer);
  EXPECT_EQ(Count(kReadsRawLine), 2u) << tarn_->Stdout();
  EXPECT_THAT(tarn_->Stdout(), ::testing::HasSubstr("the dependent column \"y\" holds \"high\", which is no number"));
}

TEST_F(RawFilesHttp, ATwoClassRawFileTrainsAndPredictsRawRows) {
  testsupport::WriteText(dir_.File("kinds.csv"), KindsCsv());
  const json record =
      Train("csvfile=" + dir_.File("kinds.csv") + "&depvar=label&modelruns=2&classify=1&families=all");
  ASSERT_TRUE(record.is_object()) << last_answer_ << tarn_->Stdout();
  EXPECT_EQ(record["Fieldnames"], "Id,size,kind");
  auto probability = [&](const std::string& input) {
    const json answer = json::parse(
        tarn_->Get("/vantapredict?algokey=kinds_json&islogistic=1&inputdata=" + input).body, nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer.contains("Probability1")) << input << " " << answer.dump();
    return answer.is_object() ? answer.value("Probability1", -1.0) : -1;
  };
  EXPECT_GT(probability("5,tall"), 0.5);
  EXPECT_LT(probability("3,short"), 0.5);
  EXPECT_EQ(probability("3,medium"), probability("3,"));
}

}  // namespace
