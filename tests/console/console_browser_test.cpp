// The web console of the real binary in headless Chromium: the page loads,
// a training started from its form shows its progress and then its model,
// record, picture and coefficients; a row is predicted, the inputs optimized
// and the model deployed from the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "devtools_pipe.h"
#include "support/sample_csv.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::HeadlessBrowser;
using testsupport::TarnOptions;
using testsupport::TarnServer;

constexpr char kEnv[] = "MODELPASSPHRASE=console-test-passphrase\nMORAYDEBUG=1\nTARNTHREADS=1\n";

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

class ConsoleInBrowser : public testing::Test {
 protected:
  void SetUp() override {
    chromium_ = testsupport::FindChromium();
    if (chromium_.empty()) GTEST_SKIP() << "no chromium on PATH (Debian package chromium, scripts/deps.txt)";
  }

  void Start(const std::string& extra_env) {
    testsupport::WriteText(dir_.File("base.csv"), testsupport::LinearCsv(80, 3));
    std::filesystem::create_directory(dir_.File("deploy"));  // where deploy mode 1 copies to
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env(kEnv + extra_env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
    auto opened =
        HeadlessBrowser::Open(chromium_, "http://127.0.0.1:" + std::to_string(tarn_->port()) + "/console/");
    ASSERT_TRUE(opened.ok()) << opened.message();
    page_ = std::move(opened).value();
  }

  nlohmann::json Eval(const std::string& expression) {
    auto value = page_->Evaluate(expression);
    EXPECT_TRUE(value.ok()) << value.message();
    return value.ok() ? *value : nlohmann::json();
  }
  std::string Text(const std::string& selector) {
    nlohmann::json value =
        Eval("(document.querySelector(" + Quoted(selector) + ") || {textContent: ''}).textContent");
    return value.is_string() ? value.get<std::string>() : "";
  }
  void Fill(const std::string& form, const std::string& field, const std::string& value) {
    Eval("document.querySelector('#" + form + "').elements[" + Quoted(field) + "].value = " + Quoted(value));
  }

  std::string chromium_;
  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
  std::unique_ptr<HeadlessBrowser> page_;
};

TEST_F(ConsoleInBrowser, TrainsShowsProgressAndTheModelThenPredictsOptimizesAndDeploys) {
  Start("");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(page_->WaitFor("document.querySelector('#status').textContent === '0 model(s) stored'").ok())
      << Text("#status");
  EXPECT_EQ(Eval("document.querySelector('#models-empty').hidden"), false);

  Fill("train-form", "csvfile", "base.csv");
  Fill("train-form", "depvar", "y");
  Fill("train-form", "modelruns", "8");
  Eval("document.querySelector('#train-form').requestSubmit(); true");
  // While it runs the running list shows the training with its families'
  // progress; the form keeps the last progress it saw.
  ASSERT_TRUE(page_
                  ->WaitFor("document.querySelector('#running .training .family') !== null",
                            std::chrono::seconds(300))
                  .ok())
      << Text("#running") << Text("#train-result");
  EXPECT_THAT(Text("#running .training"), HasSubstr("base.csv (y)"));
  ASSERT_TRUE(page_
                  ->WaitFor("document.querySelector('#train-result').dataset.key !== undefined",
                            std::chrono::seconds(300))
                  .ok())
      << Text("#train-result");
  EXPECT_THAT(Text("#train-progress"), testing::MatchesRegex(".* [0-9]+ of 8.*"));
  EXPECT_THAT(Text("#train-result"), HasSubstr("\"Algokey\": \"base_json\""));

  // The model is listed and shown: its record and one point per test row.
  ASSERT_TRUE(page_->WaitFor("document.querySelectorAll('#picture circle.point').length > 0").ok());
  EXPECT_EQ(Text("#models tbody tr[data-key=base_json] td:nth-child(5)"), "y");
  EXPECT_THAT(Text("#detail-record"), HasSubstr("\"DependentVariable\": \"y\""));
  const std::string csv = testsupport::ReadText(dir_.File("models/base_json_predictions.csv"));
  const long test_rows = std::count(csv.begin(), csv.end(), '\n') - 1;
  ASSERT_GT(test_rows, 0);
  EXPECT_EQ(Eval("document.querySelectorAll('#picture circle.point').length"), test_rows);
  EXPECT_EQ(Text("#detail-confusion"), "");  // a regression has no confusion table
  // The least-squares model's coefficients, named by the inputs.
  ASSERT_TRUE(
      page_->WaitFor("document.querySelector('.coefficients[data-model=base_jsonlrg]') !== null").ok());
  EXPECT_EQ(Eval("[...document.querySelectorAll('.coefficients[data-model=base_jsonlrg] th')].map(c => "
                 "c.textContent)"),
            nlohmann::json({"intercept", "a", "b"}));

  // A row predicted from the page answers what the endpoint answers.
  Fill("predict-form", "algokey", "base_json");
  Fill("predict-form", "inputdata", "10,5");
  Eval("document.querySelector('#predict-form').requestSubmit(); true");
  ASSERT_TRUE(
      page_->WaitFor("!['', 'working...'].includes(document.querySelector('#predict-result').textContent)")
          .ok());
  const nlohmann::json direct = nlohmann::json::parse(
      tarn_->Get("/vantapredict?algokey=base_json&inputdata=10,5&islogistic=0").body, nullptr, false);
  const nlohmann::json shown = nlohmann::json::parse(Text("#predict-result"), nullptr, false);
  ASSERT_TRUE(direct.is_object());
  ASSERT_TRUE(shown.is_object()) << Text("#predict-result");
  EXPECT_EQ(shown["Algokey"], "base_json");
  EXPECT_EQ(shown["Vantaprediction"], direct["Vantaprediction"]);

  // Optimize and deploy through their forms.
  Fill("optimize-form", "algokey", "base_json");
  Eval("document.querySelector('#optimize-form').requestSubmit(); true");
  ASSERT_TRUE(
      page_->WaitFor("!['', 'working...'].includes(document.querySelector('#optimize-result').textContent)")
          .ok());
  const nlohmann::json optimized = nlohmann::json::parse(Text("#optimize-result"), nullptr, false);
  ASSERT_TRUE(optimized.is_object()) << Text("#optimize-result");
  EXPECT_EQ(optimized["UserDetails"]["Algokey"], "base_json");
  EXPECT_EQ(optimized["OptimizedValues"]["Objective"], "Minimization");
  Fill("deploy-form", "algokey", "base_json");
  Eval("document.querySelector('#deploy-form').requestSubmit(); true");
  ASSERT_TRUE(
      page_->WaitFor("!['', 'working...'].includes(document.querySelector('#deploy-result').textContent)")
          .ok());
  EXPECT_TRUE(std::filesystem::exists(dir_.File("deploy/base_json_.info"))) << Text("#deploy-result");
}

// Two classes: failure when a + b is large, from seeded draws.
std::string TwoClassCsv(int rows) {
  std::string csv = "Date,a,b,failure\n";
  uint32_t state = 12345;
  const auto draw = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 16) % 1000) / 100.0;
  };
  for (int i = 1; i <= rows; ++i) {
    const double a = draw();
    const double b = draw();
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           (a + b > 10 ? "1" : "0") + "\n";
  }
  return csv;
}

TEST_F(ConsoleInBrowser, ATwoClassModelShowsItsConfusionTable) {
  testsupport::WriteText(dir_.File("classes.csv"), TwoClassCsv(120));
  Start("");
  if (HasFatalFailure()) return;
  ASSERT_EQ(tarn_->Get("/training?csvfile=classes.csv&depvar=failure&modelruns=2&classify=1").status, 200);
  // The counts the table must show, from the stored test results.
  const std::string csv = testsupport::ReadText(dir_.File("models/classes_json_predictions.csv"));
  ASSERT_FALSE(csv.empty());
  int counts[2][2] = {{0, 0}, {0, 0}};
  size_t start = csv.find('\n') + 1;
  while (start < csv.size()) {
    const size_t end = csv.find('\n', start);
    const std::string row = csv.substr(start, end - start);
    const size_t last = row.rfind(',');
    const size_t before = row.rfind(',', last - 1);
    const int actual = std::stoi(row.substr(before + 1, last - before - 1));
    const double predicted = std::stod(row.substr(last + 1));
    ++counts[actual][predicted >= 0.5 ? 1 : 0];
    start = end + 1;
  }
  Eval("document.querySelector('#refresh').click(); true");
  ASSERT_TRUE(
      page_->WaitFor("document.querySelector('#models tbody tr[data-key=classes_json]') !== null").ok());
  Eval("document.querySelector('#models tbody tr[data-key=classes_json]').click(); true");
  ASSERT_TRUE(page_->WaitFor("document.querySelector('#confusion') !== null").ok()) << Text("#detail-box");
  const nlohmann::json shown = Eval(
      "[...document.querySelectorAll('#confusion tbody tr')].map(r => [...r.querySelectorAll('td')].map(c => "
      "Number(c.textContent)))");
  EXPECT_EQ(shown, nlohmann::json({{counts[0][0], counts[0][1]}, {counts[1][0], counts[1][1]}}));
  EXPECT_EQ(Text("#models tbody tr[data-key=classes_json] td:nth-child(5)"), "failure");
}

TEST_F(ConsoleInBrowser, AsksForTheTokenOnceAndThenWorks) {
  Start("TARNTOKEN=browser-token-7\n");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(page_->WaitFor("document.querySelector('#token-box').hidden === false").ok())
      << Text("#status");
  EXPECT_EQ(Text("#status"), "the service asks for its access token");
  Eval(
      "document.querySelector('#token').value = 'browser-token-7'; "
      "document.querySelector('#token-form').requestSubmit(); true");
  ASSERT_TRUE(page_->WaitFor("document.querySelector('#status').textContent === '0 model(s) stored'").ok())
      << Text("#status");
  EXPECT_EQ(Eval("document.querySelector('#token-box').hidden"), true);
}

}  // namespace
