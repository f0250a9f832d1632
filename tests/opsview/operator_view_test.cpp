// The operator's view through the real binary: /metrics after a few requests,
// the request lines and their rotation, the request number on progress
// lines, and the access token.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/sample_csv.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

// Start appends a test's own settings to this text, so the last line must keep its line end.
constexpr char kEnv[] = "MODELPASSPHRASE=operator-view-passphrase\nMORAYDEBUG=1\n";

// The value of the sample line that starts with name, -1 when there is none.
double Sample(const std::string& page, const std::string& name) {
  // The name must be the full text up to the space, with the labels in the order the page prints
  // them.
  const std::string head = "\n" + name + " ";
  const size_t at = page.find(head);
  // The tests that expect 0 rely on this: a family that is missing from the page reads as -1 and
  // fails them.
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + head.size()));
}

// gtest builds a new fixture for each test, so each one has its own folder and its own server. The
// metrics, the stored models and the logs of one test therefore do not reach the next.
class OperatorView : public testing::Test {
 protected:
  // Returns void because the ASSERT macros need that. The extra settings are whole "NAME=value"
  // lines, each with its line end, and follow the common ones.
  void Start(const std::string& extra_env) {
    // The data must lie in the server's folder, since the training requests name it simply as
    // base.csv.
    testsupport::WriteText(dir_.File("base.csv"), testsupport::LinearCsv(24));
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env(kEnv + extra_env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }

  // Reads the file afresh at each call. The tests call it after Stop, when no further line can be
  // added.
  std::string LogFile() { return testsupport::ReadText(dir_.File("tarnlogs/tarnlogs.txt")); }

  // Declared before the server, so it is destroyed after it: the folder outlives the process
  // handle that uses it.
  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

TEST_F(OperatorView, MetricsCountWhatWasAskedAndWhatIsStored) {
  Start("");
  // The harness asked /areyoubusy while waiting for the start.
  const double asked_at_start =
      Sample(tarn_->Get("/metrics").body, "tarn_requests_total{endpoint=\"areyoubusy\",code=\"200\"}");
  // The number of questions during the start depends on how long the start takes, so later checks
  // compare with this figure and not with a fixed one.
  ASSERT_GE(asked_at_start, 1);
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
  // %zz is not a valid percent escape. The refusal is still counted, under the endpoint's own name
  // with code 400.
  EXPECT_EQ(tarn_->Get("/getalgokeys?algokey=%zz").status, 400);
  EXPECT_EQ(tarn_->Get("/nowhere").status, 404);
  // This is the second look at the page, yet it shows only one metrics request below: a page is
  // rendered before its own request is counted.
  Reply before = tarn_->Get("/metrics");
  ASSERT_EQ(before.status, 200);
  EXPECT_EQ(before.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  const std::string& page = before.body;
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"areyoubusy\",code=\"200\"}"), asked_at_start + 2)
      << page;
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"getalgokeys\",code=\"400\"}"), 1) << page;
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"other\",code=\"404\"}"), 1) << page;
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"metrics\",code=\"200\"}"), 1) << page;
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_count{endpoint=\"areyoubusy\"}"), asked_at_start + 2)
      << page;
  // The +Inf bucket must agree with the count, as every request falls into it whatever its
  // duration.
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"areyoubusy\",le=\"+Inf\"}"),
            asked_at_start + 2)
      << page;
  // These three must be printed as 0 before the first training, because an absent line would read
  // as -1.
  EXPECT_EQ(Sample(page, "tarn_trainings_running"), 0) << page;
  EXPECT_EQ(Sample(page, "tarn_trainings_finished_total"), 0) << page;
  EXPECT_EQ(Sample(page, "tarn_models_stored"), 0) << page;
  EXPECT_GT(Sample(page, "process_resident_memory_bytes"), 1e6) << page;
  EXPECT_GE(Sample(page, "process_threads"), 2) << page;
  // The 404 of other paths stays as it was.
  EXPECT_EQ(tarn_->Get("/nowhere").body, "404 page not found\n");

  // The reply comes when the training is done, so the model can be asked and counted right after
  // it. Its key, base_json, is formed from the name of the csv file.
  Reply trained = tarn_->Get("/training?csvfile=base.csv&depvar=y&modelruns=1");
  ASSERT_EQ(trained.status, 200) << trained.body;
  EXPECT_EQ(tarn_->Get("/vantapredict?algokey=base_json&inputdata=10,5&islogistic=0").status, 200);
  const std::string after = tarn_->Get("/metrics").body;
  EXPECT_EQ(Sample(after, "tarn_trainings_finished_total"), 1) << after;
  EXPECT_EQ(Sample(after, "tarn_models_stored"), 1) << after;
  EXPECT_EQ(Sample(after, "tarn_requests_total{endpoint=\"training\",code=\"200\"}"), 1) << after;
  EXPECT_EQ(Sample(after, "tarn_requests_total{endpoint=\"vantapredict\",code=\"200\"}"), 1) << after;
  // The first look and the one in "before" are counted by now; the request that fetched this page
  // is again not.
  EXPECT_EQ(Sample(after, "tarn_requests_total{endpoint=\"metrics\",code=\"200\"}"), 2) << after;
}

TEST_F(OperatorView, TheConsoleApiShowsRecordsTestRowsAndCoefficients) {
  Start("");
  // With nothing stored the list is empty but present, so a reader of the JSON can loop over it
  // without a special case.
  EXPECT_EQ(tarn_->Get("/console/api/models").body, R"({"models":[]})");
  ASSERT_EQ(tarn_->Get("/training?csvfile=base.csv&depvar=y&modelruns=1").status, 200);

  // With false as the last argument a parse error gives a discarded value and no exception. That
  // value is no object, so the next line reports it as a plain test failure.
  const nlohmann::json models = nlohmann::json::parse(tarn_->Get("/console/api/models").body, nullptr, false);
  ASSERT_TRUE(models.is_object());
  ASSERT_EQ(models["models"].size(), 1u);
  EXPECT_EQ(models["models"][0]["key"], "base_json");
  EXPECT_EQ(models["models"][0]["record"]["DependentVariable"], "y");
  // The single record and the entry in the list must be the same JSON, field for field.
  EXPECT_EQ(nlohmann::json::parse(tarn_->Get("/console/api/record?key=base_json").body, nullptr, false),
            models["models"][0]["record"]);

  Reply predictions = tarn_->Get("/console/api/predictions?key=base_json");
  EXPECT_EQ(predictions.status, 200);
  // The answer is compared with the stored file byte for byte, so any reformatting on the way
  // would show.
  EXPECT_EQ(predictions.body, testsupport::ReadText(dir_.File("models/base_json_predictions.csv")));

  // y = 3a + 2b + 7 exactly: the least-squares model finds it, named by the inputs.
  const nlohmann::json coefficients =
      nlohmann::json::parse(tarn_->Get("/console/api/coefficients?key=base_json").body, nullptr, false);
  ASSERT_TRUE(coefficients.is_object()) << coefficients;
  // Points into coefficients, which must stay alive and unchanged while the pointer and the
  // reference taken from it are in use.
  const nlohmann::json* least_squares = nullptr;
  // One training stores several model families under the same key, so the least-squares one is
  // picked by its name, the key followed by "lrg", and not by its position.
  for (const nlohmann::json& model : coefficients["models"])
    if (model["model"] == "base_jsonlrg") least_squares = &model;
  ASSERT_NE(least_squares, nullptr) << coefficients;
  EXPECT_EQ((*least_squares)["family"], "least squares");
  const nlohmann::json& values = (*least_squares)["coefficients"];
  // Fatal, because the loop below reads three entries by index.
  ASSERT_EQ(values.size(), 3u) << values;
  // The order is part of the check: the intercept comes first, then the inputs. For y = 3a + 2b +
  // 7 that gives 7, 3, 2, as listed in expected.
  const char* names[] = {"intercept", "a", "b"};
  const double expected[] = {7, 3, 2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i]["name"], names[i]);
    EXPECT_NEAR(values[i]["value"].get<double>(), expected[i], 1e-6) << values;
  }

  // Unknown names and keys that would leave the models folder answer 404.
  for (const char* target : {"/console/api/record?key=nokey_json", "/console/api/record?key=../tarn.env",
                             "/console/api/predictions?key=..", "/console/api/coefficients?key=nokey_json",
                             "/console/api/nothing", "/console/nothing.js"}) {
    EXPECT_EQ(tarn_->Get(target).status, 404) << target;
  }
  Reply page = tarn_->Get("/console/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(page.body, HasSubstr("<title>TARN console</title>"));
  EXPECT_EQ(tarn_->Get("/console/console.js").Header("Content-Type"), "text/javascript; charset=utf-8");
}

TEST_F(OperatorView, WithoutTheSettingNoRequestLineIsWritten) {
  Start("");
  EXPECT_EQ(tarn_->Get("/getalgokeys?algokey=all").status, 200);
  // Stop comes before the logs are read. While the server still runs, a check that a line is
  // absent could pass merely because the line had not been written yet.
  tarn_->Stop();
  EXPECT_THAT(LogFile(), Not(HasSubstr("request ")));
  // The console check uses the longer text with the bracket, so that only a real request line
  // counts and not the word "request" in some other line.
  EXPECT_THAT(tarn_->Stdout(), Not(HasSubstr("] INFO [request ")));
}

TEST_F(OperatorView, EveryRequestGetsOneLineAndProgressLinesNameTheirRequest) {
  Start("TARNREQUESTLOG=1\n");
  EXPECT_EQ(tarn_->Get("/getalgokeys?algokey=all").status, 200);
  Reply trained = tarn_->Get("/training?csvfile=base.csv&depvar=y&modelruns=2");
  ASSERT_EQ(trained.status, 200) << trained.body;
  // The key is sent in the form body here, so the log must find it there as well as in a query. No
  // model has this key, yet the status is 200: the outcome in the line is the HTTP status and does
  // not tell whether there was a prediction.
  EXPECT_EQ(tarn_->Post("/vantapredict", "algokey=nokey_json&inputdata=1,2").status, 200);
  tarn_->Stop();
  const std::string log = LogFile();
  // The groups are the request number, the endpoint, the key and the status. The duration has
  // exactly six decimals, and the line end is part of the pattern.
  const std::regex line(R"(\] INFO \[request (\d+) (\w+) key=(\S+) outcome=(\d+) duration=\d+\.\d{6}s\]\n)");
  std::vector<std::string> seen;
  std::string training_id;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    // How many of these there are depends on the start, so they would spoil the exact list below.
    if ((*it)[2] == "areyoubusy") continue;  // the harness's own question at the start
    seen.push_back((*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
    // Kept to match the progress lines on the console with this request.
    if ((*it)[2] == "training") training_id = (*it)[1];
  }
  // ElementsAre fixes the order and allows no extra line. The training line names base_json
  // although the request gave only a csv file, so the key there is the one the training stored
  // under.
  EXPECT_THAT(seen, testing::ElementsAre("getalgokeys all 200", "training base_json 200",
                                         "vantapredict nokey_json 200"))
      << log;
  // The same lines follow the endpoints' own lines on the console.
  const std::string console = tarn_->Stdout();
  EXPECT_THAT(console, HasSubstr("] INFO [request " + training_id + " training key=base_json outcome=200"));
  // If the training's own line were missing, find would give npos, the largest value, and the
  // comparison would fail as well.
  EXPECT_LT(console.find("] INFO [training]"), console.find("] INFO [request " + training_id + " training"));
  ASSERT_FALSE(training_id.empty());
  // "of 2" comes from modelruns=2 in the training request.
  const std::regex progress(
      R"(\] INFO \[Progress [a-z ]+ - \d+ of 2 candidates done, [0-9.]+ s into the training - request (\d+)\])");
  int progress_lines = 0;
  for (std::sregex_iterator it(console.begin(), console.end(), progress), end; it != end; ++it) {
    EXPECT_EQ((*it)[1], training_id);
    ++progress_lines;
  }
  // Only a lower bound, as the number of lines depends on how many families report. It also keeps
  // the loop above from passing without a single match.
  EXPECT_GE(progress_lines, 2) << console;
}

TEST_F(OperatorView, TheLogFileRotatesBySize) {
  Start("TARNREQUESTLOG=1\nTARNLOGMAXBYTES=600\n");
  // From "] INFO" to the line end one such request line takes at least 70 bytes, so twelve need
  // 840 or more. That is beyond the limit of 600 and forces at least one rotation.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(tarn_->Get("/getalgokeys?algokey=all").status, 200);
  tarn_->Stop();
  const std::string current = LogFile();
  const std::string first = testsupport::ReadText(dir_.File("tarnlogs/tarnlogs.txt.1"));
  // The limit holds for the file with its newest line included, so the rotation has to come before
  // a line that would not fit.
  EXPECT_LE(current.size(), 600u);
  EXPECT_FALSE(first.empty());
  EXPECT_LE(first.size(), 600u);
  // Nothing is lost within the kept files: the newest request is in the current file.
  EXPECT_THAT(current, HasSubstr("getalgokeys key=all outcome=200"));
  // Old files are numbered from .1 upwards; the number 4 must not come into use.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("tarnlogs/tarnlogs.txt.4")));
}

TEST_F(OperatorView, TheTokenGuardsEverythingButTheBusyQuestionAndTheConsoleFiles) {
  Start("TARNTOKEN=s3cret-Token\nTARNREQUESTLOG=1\n");
  const std::vector<std::pair<std::string, std::string>> right = {{"Authorization", "Bearer s3cret-Token"}};
  // Same length as the right token and different only in the last letter, so a comparison of a
  // prefix or of the length alone would wrongly accept it.
  const std::vector<std::pair<std::string, std::string>> wrong = {{"Authorization", "Bearer s3cret-Tokem"}};
  // The list has a training and a key without a model: both must be refused with 401 before the
  // endpoint does any work or tells whether the key exists.
  for (const char* target : {"/getalgokeys?algokey=all", "/algoinfo?algokey=x_json", "/metrics",
                             "/console/api/models", "/training?csvfile=base.csv&depvar=y&modelruns=1"}) {
    Reply none = tarn_->Get(target);
    EXPECT_EQ(none.status, 401) << target;
    EXPECT_THAT(none.body, HasSubstr("Authorization: Bearer <token>")) << target;
    EXPECT_EQ(tarn_->SendWithHeaders("GET", target, wrong).status, 401) << target;
  }
  EXPECT_EQ(tarn_->SendWithHeaders("GET", "/getalgokeys?algokey=all", right).status, 200);
  EXPECT_EQ(tarn_->SendWithHeaders("GET", "/metrics", right).status, 200);
  EXPECT_EQ(tarn_->SendWithHeaders("GET", "/console/api/models", right).status, 200);
  Reply trained = tarn_->SendWithHeaders("GET", "/training?csvfile=base.csv&depvar=y&modelruns=1", right);
  EXPECT_EQ(trained.status, 200) << trained.body;
  // Get sends no Authorization header, as the 401 answers above show, so these two pages are open
  // to everyone.
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
  EXPECT_EQ(tarn_->Get("/console/").status, 200);
  tarn_->Stop();
  // The text is the common start of the right and the wrong token, so the check covers both:
  // neither the setting nor a refused header may be echoed.
  EXPECT_THAT(tarn_->Stdout(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(LogFile(), Not(HasSubstr("s3cret")));
  // A refused request is logged like any other, with its key and the 401.
  EXPECT_THAT(LogFile(), HasSubstr("getalgokeys key=all outcome=401"));
}

// Compared as a whole, so the spacing matters, including the missing space before "Accept". With a
// token set, ", Authorization" is added at the end.
constexpr char kAllowedHeadersWithoutToken[] =
    "Access-Control-Allow-Headers, Access-Control-Allow-Origin,Accept, X-Requested-With, Content-Type, "
    "Access-Control-Request-Method, Access-Control-Request-Headers";

// A browser on another origin that holds the token: its preflight (no token)
// is answered with Authorization among the allowed headers, and its requests
// with the token, and the refusals without it, carry the cross-origin headers.
TEST_F(OperatorView, WithTheTokenABrowserOnAnotherOriginMaySendIt) {
  Start("TARNTOKEN=cross-0rigin\n");
  // A browser sends this OPTIONS request by itself before a cross-origin request with an
  // Authorization header, and it does not put the token into it. A 401 here would keep the real
  // request from being sent.
  const std::vector<std::pair<std::string, std::string>> preflight = {
      {"Origin", "http://dashboard.example"},
      {"Access-Control-Request-Method", "GET"},
      {"Access-Control-Request-Headers", "authorization"}};
  const std::vector<std::pair<std::string, std::string>> with_token = {{"Origin", "http://dashboard.example"},
                                                                       {"Authorization", "Bearer cross-0rigin"}};
  const std::vector<std::pair<std::string, std::string>> without_token = {{"Origin", "http://dashboard.example"}};
  for (const char* target : {"/getalgokeys?algokey=all", "/vantapredict?algokey=x_json&inputdata=1,2",
                             "/console/api/models", "/metrics"}) {
    const Reply asked = tarn_->SendWithHeaders("OPTIONS", target, preflight);
    EXPECT_EQ(asked.status, 200) << target;
    EXPECT_EQ(asked.Header("Access-Control-Allow-Headers"),
              std::string(kAllowedHeadersWithoutToken) + ", Authorization")
        << target;
    // The star fits here because the token travels in a header that the page sets itself and not
    // in a cookie.
    EXPECT_EQ(asked.Header("Access-Control-Allow-Origin"), "*") << target;
    EXPECT_THAT(asked.Header("Access-Control-Allow-Methods"), HasSubstr("GET")) << target;
    const Reply refused = tarn_->SendWithHeaders("GET", target, without_token);
    EXPECT_EQ(refused.status, 401) << target;
    // Without this header the browser would hide the 401 from the page's script, which could then
    // not tell a refused token from a network failure.
    EXPECT_EQ(refused.Header("Access-Control-Allow-Origin"), "*") << target;
  }
  const Reply keys = tarn_->SendWithHeaders("GET", "/getalgokeys?algokey=all", with_token);
  EXPECT_EQ(keys.status, 200) << keys.body;
  EXPECT_EQ(keys.Header("Access-Control-Allow-Origin"), "*");
  // The console's JSON gets the cross-origin header only when a token is set; the next test checks
  // the other case.
  const Reply models = tarn_->SendWithHeaders("GET", "/console/api/models", with_token);
  EXPECT_EQ(models.status, 200) << models.body;
  EXPECT_THAT(models.body, HasSubstr("\"models\""));
  EXPECT_EQ(models.Header("Access-Control-Allow-Origin"), "*");
}

// Without a token the cross-origin answers stay as they were: Authorization
// is not among the allowed headers, and the console's JSON carries none.
TEST_F(OperatorView, WithoutTheTokenTheCrossOriginAnswersStayAsTheyWere) {
  Start("");
  const std::vector<std::pair<std::string, std::string>> preflight = {
      {"Origin", "http://dashboard.example"},
      {"Access-Control-Request-Method", "GET"},
      {"Access-Control-Request-Headers", "authorization"}};
  const Reply asked = tarn_->SendWithHeaders("OPTIONS", "/getalgokeys?algokey=all", preflight);
  EXPECT_EQ(asked.status, 200);
  // The preflight still gets 200, but with Authorization missing from the list the browser will
  // not send a request that carries it.
  EXPECT_EQ(asked.Header("Access-Control-Allow-Headers"), kAllowedHeadersWithoutToken);
  const Reply keys = tarn_->Get("/getalgokeys?algokey=all");
  EXPECT_EQ(keys.Header("Access-Control-Allow-Headers"), kAllowedHeadersWithoutToken);
  // Without a token the console has no preflight answer of its own: OPTIONS gets the same JSON
  // body as GET. The empty origin header keeps scripts of other origins from reading it.
  const Reply models = tarn_->SendWithHeaders("OPTIONS", "/console/api/models", preflight);
  EXPECT_EQ(models.status, 200);
  EXPECT_THAT(models.body, HasSubstr("\"models\""));
  EXPECT_EQ(models.Header("Access-Control-Allow-Origin"), "");
}

}  // namespace
