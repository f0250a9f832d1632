// A training's time budget through the real binary: with a budget already
// spent (maxseconds=0) every family tries exactly its first candidate, says
// so on the console and on the leaderboard, and the best of those answers;
// without one every candidate runs and the console keeps its lines; values
// that are no number of seconds are refused, on the request and as the
// service's TARNMAXSECONDS.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

constexpr char kEnv[] = "MORAYDEBUG=1\nMODELPASSPHRASE=budget-pass-phrase\n";

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Reply;
using testsupport::TarnServer;

// y = 3 + 2a - b with a little noise; label 1 where a > b.
std::string Csv(int rows, uint64_t seed, bool labels) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(0, 10), noise(-0.2, 0.2);
  std::string text = labels ? "Date,a,b,label\n" : "Date,a,b,y\n";
  for (int i = 0; i < rows; ++i) {
    const double a = v(rng), b = v(rng);
    const std::string target = labels ? (a > b ? "1" : "0") : std::to_string(3 + 2 * a - b + noise(rng));
    text += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," + target + "\n";
  }
  return text;
}

size_t Occurrences(const std::string& out, const std::string& text) {
  size_t count = 0;
  for (size_t at = 0; (at = out.find(text, at)) != std::string::npos; at += text.size()) ++count;
  return count;
}

class TimeBudgetHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "models");
    testsupport::WriteText(dir_.File("line.csv"), Csv(80, 1, false));
    testsupport::WriteText(dir_.File("sides.csv"), Csv(80, 2, true));
  }
  void Start(const std::string& env = kEnv) {
    tarn_.reset();
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }
  // The answer after the echo line (all of it when there is no line end).
  std::string Train(const std::string& query) {
    const Reply reply = tarn_->Get("/training?" + query);
    EXPECT_EQ(reply.status, 200) << reply.error;
    return reply.body.substr(std::min(reply.body.size(), reply.body.find('\n') + 1));
  }
  json Board(const std::string& key) {
    return json::parse(tarn_->Get("/leaderboard?algokey=" + key).body, nullptr, false);
  }
  // How often text stands on the service's console.
  size_t Count(const std::string& text) const { return Occurrences(tarn_->Stdout(), text); }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

struct Competition {
  const char* name;
  const char* query;   // after csvfile
  const char* prefix;  // the orchestrator's console prefix
  const char* key;
  std::vector<std::string> families;
};

const Competition kCompetitions[] = {
    {"regression", "line.csv&depvar=y", "Runallxp ", "line_json",
     {"Linear Gradient", "Linear Regression", "Gradient Program", "Gradient Boosting", "Ridge Regression",
      "Boosted Trees"}},
    {"two classes", "sides.csv&depvar=label&classify=1", "Runall Logisticregression ", "sides_json",
     {"Logistic Regression", "Neural Network", "Boosted Trees"}},
};

// Every candidate search is given a run of three, but the formula families
// one in the extended competition; linear regression fits one.
int Given(const std::string& family) {
  return family == "Gradient Program" || family == "Gradient Boosting" ? 1 : 3;
}
int Modelruns(const std::string& family) { return family == "Linear Regression" ? 1 : Given(family); }

TEST_F(TimeBudgetHttp, ASpentBudgetLeavesEachFamilyItsFirstCandidateAndSaysSo) {
  Start();
  for (const Competition& c : kCompetitions) {
    SCOPED_TRACE(c.name);
    const json record = json::parse(
        Train("csvfile=" + dir_.File(c.query) + "&modelruns=3&families=all&maxseconds=0"), nullptr, false);
    ASSERT_TRUE(record.is_object() && record.contains("Algo")) << tarn_->Stdout();
    const json board = Board(c.key);
    ASSERT_TRUE(board.contains("Standings")) << board.dump();
    ASSERT_EQ(board["Standings"].size(), c.families.size()) << board.dump(1);
    for (const json& row : board["Standings"]) {
      EXPECT_EQ(row["CandidatesTried"], 1) << row.dump();
      EXPECT_TRUE(row["Score"].is_number()) << row.dump();
    }
    // The record's winner is the best of those first candidates.
    EXPECT_EQ(board["Standings"][0]["Model"], record["Algo"]);
    for (const std::string& family : c.families) {
      const std::string line = c.prefix + family + " tried 1 of " + std::to_string(Given(family)) +
                               " candidates within maxseconds=0";
      EXPECT_EQ(Count(line), 1u) << line << "\n" << tarn_->Stdout();
    }
  }
  // Each family printed one progress line: its first candidate's.
  // (the trees ran in both competitions).
  for (const auto& [family, trainings] : {std::pair{"network", 1u}, {"ridge", 1u}, {"boostedtrees", 2u}}) {
    EXPECT_EQ(Count(std::string("Progress ") + family + " - 1 of 3 candidates done"), trainings) << family;
    EXPECT_EQ(Count(std::string("Progress ") + family + " - 2 of 3 candidates done"), 0u) << family;
  }
}

TEST_F(TimeBudgetHttp, WithoutABudgetEveryCandidateRunsAndNoBudgetLineIsPrinted) {
  Start();
  for (const Competition& c : kCompetitions) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Train("csvfile=" + dir_.File(c.query) + "&modelruns=3&families=all").find("\"Algo\""),
              std::string::npos)
        << tarn_->Stdout();
    const json board = Board(c.key);
    ASSERT_EQ(board["Standings"].size(), c.families.size()) << board.dump(1);
    for (const json& row : board["Standings"]) {
      EXPECT_EQ(row["CandidatesTried"], Modelruns(row["Family"])) << row.dump();
    }
  }
  EXPECT_EQ(Count(" candidates within maxseconds="), 0u) << tarn_->Stdout();
  // A budget no training spends leaves every candidate its run, and says so.
  ASSERT_NE(Train("csvfile=" + dir_.File("line.csv") + "&depvar=y&modelruns=4&maxseconds=31536000").find("\"Algo\""),
            std::string::npos);
  EXPECT_EQ(Count("Runallxp Gradient Program tried 4 of 4 candidates within maxseconds=3.1536e+07"), 1u)
      << tarn_->Stdout();
}

// The standard competition takes the budget too.
TEST_F(TimeBudgetHttp, TheStandardCompetitionKeepsTheBudget) {
  Start();
  ASSERT_NE(Train("csvfile=" + dir_.File("line.csv") + "&depvar=y&modelruns=3&maxseconds=0").find("\"Algo\""),
            std::string::npos);
  for (const char* family : {"Linear Gradient", "Gradient Program", "Gradient Boosting", "Ridge Regression"}) {
    EXPECT_EQ(Count(std::string("Runallxp ") + family + " tried 1 of 3 candidates within maxseconds=0"), 1u)
        << family << "\n" << tarn_->Stdout();
  }
  EXPECT_EQ(Count("Boosted Trees tried"), 0u);
}

TEST_F(TimeBudgetHttp, AValueThatIsNoNumberOfSecondsIsRefusedBeforeAnythingIsTrained) {
  Start();
  for (const char* value : {"-1", "abc", "1e3", "nan", "inf", "2s", "31536001", "%2B5", "."}) {
    SCOPED_TRACE(value);
    const std::string answer = Train("csvfile=" + dir_.File("line.csv") + "&depvar=y&modelruns=2&maxseconds=" + value);
    EXPECT_NE(answer.find("{Error: maxseconds must be a number of seconds from 0 to 31536000, not \""),
              std::string::npos)
        << answer;
  }
  EXPECT_FALSE(fs::exists(dir_.File("models/line_jsonlgr")));
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);

  const Reply moray = tarn_->Get(
      "/moraytraining?consumefrom=t&produceto=r&consumerid=c1&producerid=p1&companyname=acme&morayconfigfile=" +
      dir_.File("moray.env") + "&maxseconds=-2");
  EXPECT_EQ(moray.body, R"({"ERROR":"TARN maxseconds must be a number of seconds from 0 to 31536000, not \"-2\""})");
}

// TARNMAXSECONDS is the budget of a request that names none; a request's
// own value wins; a setting that is no number of seconds is reported and
// leaves no budget.
TEST_F(TimeBudgetHttp, TheServiceSettingIsTheDefaultBudget) {
  Start(std::string(kEnv) + "TARNMAXSECONDS=0\n");
  const std::string line = "csvfile=" + dir_.File("line.csv") + "&depvar=y&modelruns=3";
  ASSERT_NE(Train(line).find("\"Algo\""), std::string::npos);
  EXPECT_EQ(Count("Runallxp Gradient Boosting tried 1 of 3 candidates within maxseconds=0"), 1u) << tarn_->Stdout();
  ASSERT_NE(Train(line + "&maxseconds=31536000").find("\"Algo\""), std::string::npos);
  EXPECT_EQ(Count("Runallxp Gradient Boosting tried 3 of 3 candidates within maxseconds=3.1536e+07"), 1u)
      << tarn_->Stdout();

  Start(std::string(kEnv) + "TARNMAXSECONDS=soon\n");
  EXPECT_EQ(Count("TARNMAXSECONDS: maxseconds must be a number of seconds from 0 to 31536000, not \"soon\"; no time "
                  "budget"),
            1u)
      << tarn_->Stdout();
  ASSERT_NE(Train(line).find("\"Algo\""), std::string::npos);
  EXPECT_EQ(Count(" candidates within maxseconds="), 0u) << tarn_->Stdout();
}

}  // namespace
