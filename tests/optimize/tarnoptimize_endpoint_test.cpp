// /tarnoptimize against the real binary: parameter handling, the required
// parameters, and an optimisation of a stored least-squares model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "db/tarndb.h"
#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/linearregression.h"
#include "modelfiles/names.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

// Given to the server through its environment and to WriteModel when the model file is written, so
// both sides have to use this one value.
constexpr char kPassphrase[] = "optimize-test-pass";

class TarnoptimizeEndpoint : public testing::Test {
 protected:
  void SetUp() override {
    auto tarn = testsupport::TarnServer::Start(
        dir_.path(), testsupport::TarnOptions().Env(std::string("MODELPASSPHRASE=") + kPassphrase + "\n"));
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // tarn_.
    ASSERT_TRUE(tarn.ok()) << tarn.message();
    tarn_ = std::move(*tarn);
  }

  std::string Log() { return testsupport::ReadText(dir_.File("tarnlogs/tarnlogs.txt")); }

  // A least-squares model y = 7 + 3a + 2b with its record, target statistics
  // wide enough for every prediction, and training data a in 1..10, b in 2..5.
  void WriteLinearModel(const std::string& key) {
    const std::string base = key.substr(0, key.size() - std::string(modelfiles::kKeySuffix).size());
    const std::string model = base + linearregression::kModelSuffix;
    std::filesystem::create_directories(dir_.path() / "models");
    ASSERT_TRUE(linearregression::WriteModel(dir_.File("models/" + model), {7, 3, 2}, kPassphrase).ok());
    std::string csv = "id,a,b,y\n";
    for (int a = 1; a <= 10; ++a) {
      for (int b = 2; b <= 5; ++b) {
        csv += "r," + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(7 + 3 * a + 2 * b) + "\n";
      }
    }
    testsupport::WriteText(dir_.File(base + ".csv"), csv);
    core::json::Json record;
    record["Algo"] = model;
    record["DependentVariable"] = "y";
    record["Filename"] = base + ".csv";
    testsupport::WriteText(dir_.File("models/" + key + "_.info"), core::json::Marshal(record));
    testsupport::WriteText(dir_.File("models/" + key + "_.ymean"), "30.000");
    testsupport::WriteText(dir_.File("models/" + key + "_.ystd"), "20.000");
  }

  // A least-squares model y = 2a - b on a in 1..4, b in 1..10, with the target
  // statistics of a target whose mean lies near zero: mean 0.542, spread 6.9,
  // so the plausible band is -7.738 .. 8.822.
  void WriteNearZeroModel(const std::string& key) {
    std::filesystem::create_directories(dir_.path() / "models");
    ASSERT_TRUE(linearregression::WriteModel(dir_.File("models/zero_jsonlrg"), {0, 2, -1}, kPassphrase).ok());
    std::string csv = "id,a,b,y\n";
    for (int a = 1; a <= 4; ++a) {
      for (int b = 1; b <= 10; ++b) csv += "r," + std::to_string(a) + "," + std::to_string(b) + "," +
                                           std::to_string(2 * a - b) + "\n";
    }
    testsupport::WriteText(dir_.File("zero.csv"), csv);
    core::json::Json record;
    record["Algo"] = "zero_jsonlrg";
    record["DependentVariable"] = "y";
    record["Filename"] = "zero.csv";
    testsupport::WriteText(dir_.File("models/" + key + "_.info"), core::json::Marshal(record));
    testsupport::WriteText(dir_.File("models/" + key + "_.ymean"), "0.542");
    testsupport::WriteText(dir_.File("models/" + key + "_.ystd"), "6.9");
  }

  // Declared before tarn_, so it is destroyed after it: the server goes away before its working
  // folder does.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::TarnServer> tarn_;
};

TEST_F(TarnoptimizeEndpoint, KeyAndConstraintsAreRequired) {
  for (const char* target : {"/tarnoptimize", "/tarnoptimize?algokey=k_json", "/tarnoptimize?constraints=Best",
                             "/tarnoptimize?algokey=k_json&constraints="}) {
    testsupport::Reply reply = tarn_->Get(target);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.body, R"({"ERROR":"Must enter algokey and inputdata"})") << target;
  }
  EXPECT_THAT(Log(), HasSubstr("INFO [TARN optimize started]"));
  EXPECT_THAT(tarn_->Stdout(), HasSubstr("ERROR [tarnoptimizer - Data entry]"));
}

TEST_F(TarnoptimizeEndpoint, ValueThatDoesNotConvertIs400) {
  testsupport::Reply reply = tarn_->Get("/tarnoptimize?algokey=k_json&constraints=Best&epsilon=ten");
  EXPECT_EQ(reply.status, 400);
  EXPECT_THAT(reply.body, HasSubstr("epsilon"));
  EXPECT_THAT(Log(), HasSubstr("INFO [TARN optimize error]"));
  EXPECT_THAT(Log(), testing::Not(HasSubstr("TARN optimize started")));
  EXPECT_THAT(tarn_->Stdout(), HasSubstr("ERROR [tarnoptimizer - Form parse error]"));
}

TEST_F(TarnoptimizeEndpoint, UnknownAndTraversingKeysAnswerEmpty) {
  WriteLinearModel("lin_json");
  // %2F decodes to a slash, and ../models/lin_json would lead back to the record just written. The
  // empty answer therefore comes from refusing the key, not from a file that is absent.
  for (const char* key : {"nope_json", "..%2Fmodels%2Flin_json"}) {
    testsupport::Reply reply = tarn_->Get(std::string("/tarnoptimize?constraints=Best&algokey=") + key);
    EXPECT_EQ(reply.status, 200) << key;
    EXPECT_EQ(reply.body, "") << key;
  }
  EXPECT_THAT(tarn_->Stdout(), HasSubstr("unknown algorithm key: ../models/lin_json"));
}

TEST_F(TarnoptimizeEndpoint, OptimisesAStoredLinearModel) {
  WriteLinearModel("Optimal");
  // The constraints decode to a:none:5,b:3:none, and ismin=0 asks for a maximum. The request caps
  // a at 5, below its training maximum of 10; b has no upper bound, so its limit of 5 is the
  // largest b in the training data. The optimum is close to 7+15+10=32.
  testsupport::Reply reply =
      tarn_->Post("/tarnoptimize", "algokey=Optimal&constraints=a%3Anone%3A5%2Cb%3A3%3Anone&ismin=0&identifier=it");
  ASSERT_EQ(reply.status, 200);
  ASSERT_FALSE(reply.body.empty()) << tarn_->Stdout();
  core::json::Json answer = core::json::Json::parse(reply.body);
  const auto& values = answer["OptimizedValues"]["OptimalValues"];
  const double a = values[0]["a"].get<double>();
  const double b = values[1]["b"].get<double>();
  EXPECT_GT(a, 4.9);
  EXPECT_LE(a, 5);
  EXPECT_GT(b, 4.9);
  EXPECT_LE(b, 5);
  // Recomputed from the returned a and b instead of compared with 32, since the search may stop
  // slightly short of the bounds.
  EXPECT_NEAR(answer["OptimizedValues"]["ObjectiveFunctionValue"].get<double>(), 7 + 3 * a + 2 * b, 0.0006);
  EXPECT_EQ(answer["UserDetails"]["Identifier"], "it");
  EXPECT_EQ(answer["UserDetails"]["TARNHOST"], tarn_->host() + ":" + std::to_string(tarn_->port()));
  // The stored "Optimal" entry is the answer byte for byte.
  tarn_->Stop();
  auto stored = tarndb::Opendb(dir_.File("tarn.db"), "Optimal", tarndb::kReadNamedValue, "");
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_EQ(*stored, reply.body);
}

// For a target whose mean lies near zero, every prediction within the
// plausible band is the model's own, so the optimum is found within the band
// and not below three times the mean (1.626). Constraint names are matched as
// the dependent column is, blanks around them do not count, and a constraint
// that cannot be used is reported.
TEST_F(TarnoptimizeEndpoint, OptimumOfATargetWithAMeanNearZero) {
  WriteNearZeroModel("zero_json");
  struct Case {
    const char* query;  // after algokey=zero_json&
    double low, high;   // where the objective value must lie
  };
  const Case cases[] = {
      {"constraints=Best&ismin=0", 6.9, 7},               // 2 * 4 - 1
      {"constraints=Best&ismin=1", -7.738, -7.4},         // below -7.738 the check replaces it
      {"constraints=%20A%20:%20none%20:%203&ismin=0", 4.9, 5},  // a at most 3: 2 * 3 - 1
      {"constraints=B:5:2,c:1:2&ismin=0", 6.9, 7},        // neither can be used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    testsupport::Reply reply = tarn_->Get(std::string("/tarnoptimize?algokey=zero_json&") + c.query);
    ASSERT_EQ(reply.status, 200);
    ASSERT_FALSE(reply.body.empty()) << tarn_->Stdout();
    core::json::Json answer = core::json::Json::parse(reply.body);
    const double objective = answer["OptimizedValues"]["ObjectiveFunctionValue"].get<double>();
    EXPECT_GE(objective, c.low);
    EXPECT_LE(objective, c.high);
    const auto& values = answer["OptimizedValues"]["OptimalValues"];
    EXPECT_NEAR(objective, 2 * values[0]["a"].get<double>() - values[1]["b"].get<double>(), 0.0011);
  }
  EXPECT_THAT(tarn_->Stdout(),
              HasSubstr("WARN [checkconstraints - constraint \"B:5:2\" is ignored: its min 5 lies above its max 2]"));
  EXPECT_THAT(tarn_->Stdout(), HasSubstr("WARN [checkconstraints - constraint \"c:1:2\" is ignored: no variable is "
                                         "named c; the variables are a, b]"));
  EXPECT_THAT(tarn_->Stdout(), testing::Not(HasSubstr("constraint \" A ")));
}

}  // namespace
