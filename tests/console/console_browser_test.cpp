// The web console of the real binary in headless Chromium: the page loads,
// a training started from its form shows its progress and then its model,
// record, picture, coefficients and formulas (checked against the stored
// models' own predictions); a row is predicted, the inputs optimized
// and the model deployed from the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "devtools_pipe.h"
#include "families/registry/family_registry.h"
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

  // The prediction of the stored model through its family's own reader.
  double ModelPredicts(const families::FamilyEntry& family, const std::string& model,
                       const std::vector<double>& row) {
    familyio::ModelRef ref{model, 0, dir_.File("models"), kPassphrase, /*echo=*/false};
    core::Result<familyio::Predictor> predictor = family.open(ref);
    EXPECT_TRUE(predictor.ok()) << model << ": " << predictor.message();
    if (!predictor.ok()) return std::nan("");
    const algoutils::PredictionResult result = (*predictor)(row);
    EXPECT_TRUE(result.error.ok()) << model << ": " << result.error.message();
    return result.prediction;
  }

  // The formula shown for model, evaluated in the page for each row (a, b)
  // with the inputs bound by their names, against the model's predictions.
  void ExpectShownFormulaPredictsLikeTheModel(const std::string& model, const families::FamilyEntry& family) {
    const std::string shown = "document.querySelector('.formula[data-model=" + model + "]')";
    ASSERT_TRUE(page_->WaitFor(shown + " !== null").ok()) << Text("#detail-formulas");
    const std::string formula = Text(".formula[data-model=" + model + "]");
    // Written with the field names: no variable numbers, and the first input named.
    EXPECT_THAT(formula, testing::Not(testing::ContainsRegex("\\bx[0-9]")));
    EXPECT_THAT(formula, testing::ContainsRegex("\\ba\\b")) << formula;
    const nlohmann::json values =
        Eval(std::string("(") + kFormulaEvaluator + ")(" + shown + ".textContent, " + kRows + ")");
    ASSERT_TRUE(values.is_array()) << formula;
    const nlohmann::json rows = nlohmann::json::parse(kRows);
    ASSERT_EQ(values.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const double expected = ModelPredicts(family, model, rows[i].get<std::vector<double>>());
      ASSERT_TRUE(values[i].is_number()) << formula;
      EXPECT_NEAR(values[i].get<double>(), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
          << model << " row " << rows[i] << ": " << formula;
    }
  }

  // The gradient-descent model's coefficients, named by the inputs and per
  // unit of each, predict as the model does.
  void ExpectShownLinearGradientPredictsLikeTheModel() {
    const std::string table = ".coefficients[data-model=base_jsonlgr]";
    ASSERT_TRUE(page_->WaitFor("document.querySelector('" + table + "') !== null").ok())
        << Text("#detail-coefficients");
    EXPECT_EQ(Eval("[...document.querySelectorAll('" + table + " th')].map(c => c.textContent)"),
              nlohmann::json({"intercept", "a", "b"}));
    const nlohmann::json c =
        Eval("[...document.querySelectorAll('" + table + " td')].map(c => Number(c.textContent))");
    ASSERT_EQ(c.size(), 3u);
    for (const nlohmann::json& row : nlohmann::json::parse(kRows)) {
      const double a = row[0], b = row[1];
      const double expected = ModelPredicts(families::kLinearGradient, "base_jsonlgr", {a, b});
      EXPECT_NEAR(c[0].get<double>() + c[1].get<double>() * a + c[2].get<double>() * b, expected,
                  1e-9 * std::max(1.0, std::fabs(expected)))
          << "row " << row;
    }
  }

  // Evaluates a shown formula for rows of (a, b) as the page documents it:
  // the usual ranks and order, a quotient by exactly 0 is 1, max and min take
  // the second operand only when strictly larger or smaller,
  // (c > 0 ? u : l) picks u where c is above 0.
  static constexpr char kFormulaEvaluator[] = R"js(
    (text, rows) => rows.map(([a, b]) => {
      const names = { a, b };
      const calls = { sin: Math.sin, cos: Math.cos, abs: Math.abs, square: (v) => v * v,
                      max: (x, y) => (x < y ? y : x), min: (x, y) => (y < x ? y : x),
                      sigmoid: (z) => 1 / (1 + Math.exp(-z)) };
      let i = 0;
      const peek = () => { while (text[i] === ' ') ++i; return text[i]; };
      const fail = (why) => { throw new Error(why + ' at ' + i + ': ' + text.slice(i, i + 30)); };
      const take = (c) => { if (peek() !== c) fail('expected ' + c); ++i; };
      const name = (n) => { if (!(n in names)) fail('unknown name ' + n); return names[n]; };
      function choice() {
        const c = sum();
        if (peek() !== '>') return c;
        ++i;
        if (sum() !== 0) fail('expected > 0');
        take('?');
        const upper = choice();
        take(':');
        const lower = choice();
        return c > 0 ? upper : lower;
      }
      function sum() {
        let v = product();
        for (;;) {
          if (peek() === '+') { ++i; v = v + product(); }
          else if (peek() === '-') { ++i; v = v - product(); }
          else return v;
        }
      }
      function product() {
        let v = unary();
        for (;;) {
          if (peek() === '*') { ++i; v = v * unary(); }
          else if (peek() === '/') { ++i; const d = unary(); v = d === 0 ? 1 : v / d; }
          else return v;
        }
      }
      function unary() {
        if (peek() === '-') { ++i; return -unary(); }
        return atom();
      }
      function atom() {
        if (peek() === '(') { ++i; const v = choice(); take(')'); return v; }
        if (peek() === '[') { const end = text.indexOf(']', i); const n = text.slice(i + 1, end); i = end + 1; return name(n); }
        const word = /^(?:[0-9.]+|[A-Za-z_][A-Za-z0-9_]*)/.exec(text.slice(i));
        if (!word) fail('unexpected text');
        i += word[0].length;
        if (/^[0-9.]/.test(word[0])) return Number(word[0]);
        if (peek() !== '(') return name(word[0]);
        ++i;
        const args = [choice()];
        while (peek() === ',') { ++i; args.push(choice()); }
        take(')');
        if (!(word[0] in calls)) fail('unknown function ' + word[0]);
        return calls[word[0]](...args);
      }
      const value = choice();
      if (peek() !== undefined) fail('text after the formula');
      return value;
    }))js";
  static constexpr char kPassphrase[] = "console-test-passphrase";
  // Rows (a, b) inside and outside the training rows.
  static constexpr char kRows[] = "[[10, 5], [1.5, -2], [0.25, 7], [120, 3]]";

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
  ExpectShownLinearGradientPredictsLikeTheModel();
  ExpectShownFormulaPredictsLikeTheModel("base_jsongp", families::kSymreg);
  ExpectShownFormulaPredictsLikeTheModel("base_jsongb", families::kBoosting);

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

// The page's origin is 127.0.0.1; the same service as localhost is another
// origin, so the browser asks first (a preflight) whether it may send the
// token, and reads the answers only when they allow it.
TEST_F(ConsoleInBrowser, APageOnAnotherOriginSendsTheToken) {
  Start("TARNTOKEN=browser-token-7\n");
  if (HasFatalFailure()) return;
  const std::string other = "http://localhost:" + std::to_string(tarn_->port());
  const auto fetched = [&](const std::string& path, const std::string& token) {
    const std::string headers = token.empty() ? "{}" : "{Authorization: 'Bearer " + token + "'}";
    return Eval("fetch(" + Quoted(other + path) + ", {headers: " + headers +
                "}).then(async (r) => r.status + ' ' + (await r.text()).slice(0, 40), (e) => 'failed: ' + e)");
  };
  EXPECT_THAT(fetched("/getalgokeys?algokey=all", "browser-token-7").get<std::string>(),
              testing::StartsWith("200 {"));
  EXPECT_THAT(fetched("/console/api/models", "browser-token-7").get<std::string>(),
              testing::StartsWith("200 {\"models\""));
  // Without the token (no preflight) and with another one, the refusal can be read.
  EXPECT_THAT(fetched("/getalgokeys?algokey=all", "").get<std::string>(), testing::StartsWith("401 "));
  EXPECT_THAT(fetched("/console/api/models", "another").get<std::string>(), testing::StartsWith("401 "));
}

}  // namespace
