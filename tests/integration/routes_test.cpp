// The routes of the real binary: exact paths, the busy flag, the common
// opening of the endpoints and the key list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

// Every test gets a fresh server in a fresh folder. That matters because the busy flag never
// returns to "no" once work has been done, and because some tests check that the models folder is
// untouched.
class RoutesTest : public testing::Test {
 protected:
  void SetUp() override {
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env("MORAYDEBUG=1\n"));
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use tarn_
    // without checking it.
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }

  // Reads the second field of the /areyoubusy answer. The check on "tarn," is there because a
  // failed or foreign answer would otherwise pass for "no".
  bool Busy() {
    std::string answer = tarn_->Get("/areyoubusy").body;
    EXPECT_EQ(answer.rfind("tarn,", 0), 0u) << answer;
    return answer.rfind("tarn,yes,", 0) == 0;
  }

  // Declared before tarn_, so that the folder outlives the server running in it.
  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

TEST_F(RoutesTest, AreyoubusyTurnsYesAfterGetalgokeysForGood) {
  Reply first = tarn_->Get("/areyoubusy");
  EXPECT_EQ(first.status, 200);
  // The path is made canonical because the service reports its folder with symbolic links
  // resolved. The comparison is exact, so the answer has no line break at its end.
  EXPECT_EQ(first.body, "tarn,no,127.0.0.1," + std::to_string(tarn_->port()) + ",Linux," +
                            std::filesystem::canonical(dir_.path()).string() + "/127.0.0.1");
  EXPECT_EQ(first.Header("Access-Control-Allow-Origin"), "");  // sets no headers

  // A malformed request does no work.
  EXPECT_EQ(tarn_->Get("/training?modelruns=abc").status, 400);
  EXPECT_FALSE(Busy());

  EXPECT_EQ(tarn_->Get("/getalgokeys?algokey=all").status, 200);
  // Asking repeatedly shows that /areyoubusy does not itself reset the flag.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Busy());
}

TEST_F(RoutesTest, OnlyExactPathsAnswer) {
  // Covers a trailing slash, the root, a longer path and a different letter case; none may fall
  // back to a known route.
  for (const char* path : {"/training/", "/areyoubusy/", "/", "/getalgokeys/x", "/TRAINING"}) {
    Reply reply = tarn_->Get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body, "404 page not found\n") << path;
  }
}

TEST_F(RoutesTest, MalformedRequestsAnswer400WithTheErrorText) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    const char* answer;
  };
  // Bad integers and bad escapes each appear once in a query and once in a form body. "1.0" is
  // refused although its value is whole. The error quotes the escape as far as it goes: "%zz" in
  // full, but "%2" where the text ends after one digit.
  const Case cases[] = {
      {"GET", "/training?csvfile=a.csv&modelruns=abc", "",
       "invalid value \"abc\" for integer parameter modelruns: not a decimal integer\n"},
      {"POST", "/training", "depvar=y&deploy=x1",
       "invalid value \"x1\" for integer parameter deploy: not a decimal integer\n"},
      {"GET", "/vantapredict?usedeploy=1.0", "", "invalid value \"1.0\" for integer parameter usedeploy: not a decimal integer\n"},
      {"GET", "/getalgokeys?algokey=%zz", "", "invalid URL escape \"%zz\"\n"},
      {"POST", "/algoinfo", "algokey=a%2", "invalid URL escape \"%2\"\n"},
  };
  for (const Case& c : cases) {
    Reply reply = tarn_->Send(c.method, c.target, c.body);
    EXPECT_EQ(reply.status, 400) << c.target;
    EXPECT_EQ(reply.body, c.answer) << c.target;
  }
  // A well-formed /getalgokeys call would have set the flag, so this also shows that the one with
  // the broken escape was refused before any work.
  EXPECT_FALSE(Busy());
  // Nothing was trained: the models folder made at start-up holds only its
  // empty deploy folder.
  std::vector<std::string> entries;
  // The walk is recursive, so a file left inside models/deploy would show up as a second entry
  // too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path() / "models")) {
    entries.push_back(entry.path().lexically_relative(dir_.path()).string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"models/deploy"});
}

TEST_F(RoutesTest, GetalgokeysAnswersTheKeyListForAnyMethodAndKey) {
  const std::string list = R"({"TARNALGOKEYS":[{"key1":"FirstDate"}]})";
  // OPTIONS comes here without the preflight headers, so it reaches the endpoint like the other
  // methods.
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    Reply reply = tarn_->Send(method, "/getalgokeys?algokey=whatever");
    EXPECT_EQ(reply.status, 200) << method;
    EXPECT_EQ(reply.body, list) << method;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*") << method;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Methods"), "GET,HEAD,OPTIONS,POST,PUT") << method;
  }
  EXPECT_EQ(tarn_->Post("/getalgokeys", "algokey=all").body, list);
  std::string out = tarn_->Stdout();
  EXPECT_THAT(out, HasSubstr("] INFO [getalgokeys]"));
  EXPECT_THAT(out, HasSubstr(list + "\n" + list + "\n"));  // the database's line and the endpoint's
}

// A browser's preflight names the method it means to send; it is answered
// with the cross-origin headers alone and runs none of the endpoint's work.
TEST_F(RoutesTest, PreflightAnswersTheCrossOriginHeadersAndRunsNothing) {
  // The file named in the query really exists, with y = 2a + 1 over five rows, so a training run
  // let through by mistake would have data to work on and could leave traces for the checks below.
  testsupport::WriteText(dir_.File("data.csv"), "Date,a,y\nd1,1,3\nd2,2,5\nd3,3,7\nd4,4,9\nd5,5,11\n");
  const std::vector<std::pair<std::string, std::string>> preflight = {
      {"Origin", "http://example.org"}, {"Access-Control-Request-Method", "POST"}};
  // One query serves all the paths, so that an endpoint would not stay quiet merely for lack of
  // parameters.
  const std::string work = "?csvfile=data.csv&depvar=y&modelruns=1&algokey=data_json&mode=1&inputdata=1";
  for (const char* path : {"/training", "/vantapredict", "/algoinfo", "/movetodeploy", "/getalgokeys",
                           "/moraytraining", "/tarnoptimize", "/morayanomalytraintarn",
                           "/morayanomalypredicttarn", "/predictrows", "/export"}) {
    Reply reply = tarn_->SendWithHeaders("OPTIONS", path + work, preflight);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.body, "") << path;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*") << path;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Credentials"), "true") << path;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Methods"), "GET,HEAD,OPTIONS,POST,PUT") << path;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Headers"),
              "Access-Control-Allow-Headers, Access-Control-Allow-Origin,Accept, X-Requested-With, Content-Type, "
              "Access-Control-Request-Method, Access-Control-Request-Headers")
        << path;
    // path + 1 drops the leading slash, giving for example "] INFO [training". The closing bracket
    // is left out so that log lines with more text after the name are caught as well.
    EXPECT_THAT(tarn_->Stdout(), testing::Not(HasSubstr(std::string("] INFO [") + (path + 1))));
  }
  // /getalgokeys was among the paths and sets the flag when it runs, so "no" here shows that its
  // preflight did not reach it.
  EXPECT_FALSE(Busy());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "models" / "data_json_.info"));
  // Not a preflight without the method it asks about: the endpoint runs.
  Reply plain = tarn_->SendWithHeaders("OPTIONS", "/getalgokeys?algokey=all", {{"Origin", "http://example.org"}});
  EXPECT_EQ(plain.body, R"({"TARNALGOKEYS":[{"key1":"FirstDate"}]})");
  // Unknown paths stay unknown.
  EXPECT_EQ(tarn_->SendWithHeaders("OPTIONS", "/training/", preflight).status, 404);
}

TEST_F(RoutesTest, TrainingPrintsTheRequestLine) {
  // modelruns=abc gets the request refused with 400, yet the line is still printed: the endpoint
  // logs the request before it rejects the parameters, and nothing is trained.
  tarn_->Get("/training?csvfile=data.csv&depvar=y&modelruns=abc");
  std::string out = tarn_->Stdout();
  EXPECT_THAT(out, HasSubstr("] INFO [training]\nHTTP Request:  "));
  EXPECT_THAT(out, HasSubstr("/training?csvfile=data.csv&depvar=y&modelruns=abc"));
}

TEST_F(RoutesTest, ManyRequestsAtOnceAreAllAnswered) {
  std::vector<std::future<Reply>> replies;
  // launch::async forces a thread for each request; under the default policy the calls could be
  // deferred and run one after another inside get().
  for (int i = 0; i < 16; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return tarn_->Get("/getalgokeys?algokey=all"); }));
  for (auto& reply : replies) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
}

}  // namespace
