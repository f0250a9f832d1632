// Deployment as a client drives it through the running service: training with
// a deploy mode, and /movetodeploy afterwards. The remote cases need root for
// the private sshd; they skip otherwise.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "deploy/sshd_fixture.h"
#include "support/same_file.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::SshdFixture;
using testsupport::TarnServer;
using testsupport::WriteText;

// y = 3a + 2b + 7 on rows that are not collinear.
std::string ExactLinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    // The remainder runs through 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0 and then repeats, so b never
    // becomes a fixed multiple of a. Row 2 has b = 14 % 11 = 3 and y = 6 + 6 + 7 = 19, written as
    // "d2,2,3,19".
    int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(b) + "," +
           std::to_string(3 * i + 2 * b + 7) + "\n";
  }
  return csv;
}

// The record is the second part of a training answer, after the echo line.
nlohmann::json RecordOf(const Reply& reply) {
  size_t newline = reply.body.find('\n');
  if (newline == std::string::npos) return nlohmann::json();
  // With exceptions turned off, text that is not JSON gives a discarded value instead of a throw.
  // That value, like the null returned when there is no newline, fails is_object(), so callers
  // check that before reading a field.
  return nlohmann::json::parse(reply.body.substr(newline + 1), nullptr, false);
}

// "Vantaprediction" of a prediction answer as the answer writes it; empty
// when the answer holds none.
std::string PredictionOf(const Reply& reply) {
  nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  if (!answer.is_object() || !answer.contains("Vantaprediction")) return "";
  return answer["Vantaprediction"].dump();
}

// One sshd is shared by the whole suite, while each test gets its own folder and its own service.
// A remote test calls RequireSshd, StartTarn and WriteCreds before Train, because Train uses the
// running service, the credentials file and the remote root.
class TrainingDeployTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::RunningAsRoot()) return;
    std::string error;
    // The suite takes ownership through a raw static pointer, which TearDownTestSuite deletes. A
    // failed start leaves it null and keeps the reason for RequireSshd to print.
    sshd_ = SshdFixture::Start(error).release();
    if (sshd_ == nullptr) start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete sshd_;
    sshd_ = nullptr;
  }

  // Starts the service with a known-hosts file; `known_hosts_line` empty
  // means the file stays absent.
  void StartTarn(const std::string& known_hosts_line) {
    // Accepts a models folder that already exists, which matters to the test that puts a file in
    // it before the service starts.
    std::filesystem::create_directories(dir_.File("models"));
    WriteText(dir_.File("sales.csv"), ExactLinearCsv(24));
    if (!known_hosts_line.empty()) WriteText(dir_.File("known_hosts"), known_hosts_line + "\n");
    // The setting names the known-hosts path even when no file was written there.
    std::string env = "MODELPASSPHRASE=deploy-test-passphrase\nMORAYDEBUG=1\nSFTPKNOWNHOSTS=" +
                      dir_.File("known_hosts") + "\n";
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  void WriteCreds() {
    WriteText(dir_.File("creds.txt"), "FTPHost:127.0.0.1\nFTPPort:" + std::to_string(sshd_->port()) +
                                          "\nFTPUser:" + sshd_->user() + "\nFTPPass:" + sshd_->password() + "\n");
  }

  Reply Train(int deploy) {
    // The values go into the query unescaped, so the paths must not contain characters such as &
    // or #.
    return tarn_->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1&deploy=" + std::to_string(deploy) +
                      "&credsfile=" + dir_.File("creds.txt") + "&tarnremoterootpath=" + sshd_->remote_root());
  }

  void RequireSshd() {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "needs root: creates a test user and runs sshd";
    ASSERT_NE(sshd_, nullptr) << start_error_;
    // The remote folders outlive a single test, so files left by an earlier one would spoil the
    // checks for an empty folder or a fresh copy.
    sshd_->ClearRemote();
  }

  static SshdFixture* sshd_;
  static std::string start_error_;
  // Declared before tarn_, so it is destroyed after it: the service object goes while its folder
  // still exists.
  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

SshdFixture* TrainingDeployTest::sshd_ = nullptr;
std::string TrainingDeployTest::start_error_;

TEST_F(TrainingDeployTest, RemoteModesPutModelAndRecordOnTheRemoteSideByteForByte) {
  RequireSshd();
  StartTarn(sshd_->known_hosts_line());
  WriteCreds();
  const std::string host = "127.0.0.1:" + std::to_string(sshd_->port());
  struct Case {
    int deploy;
    std::string folder;
    std::string deployed_to;
  };
  for (const Case& c : {Case{2, "/deploy/", "Remote Machine Deploy Folder: " + host},
                        Case{3, "/models/", "Remote Machine Models Folder: " + host}}) {
    SCOPED_TRACE(c.deploy);
    nlohmann::json record = RecordOf(Train(c.deploy));
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["Deployed"], c.deploy);
    EXPECT_EQ(record["DeployedTo"], c.deployed_to);
    const std::string model = record["Algo"].get<std::string>();
    const std::string remote = sshd_->remote_root() + c.folder;
    EXPECT_TRUE(testsupport::SameFileBytes(remote + model, dir_.File("models/" + model)));
    EXPECT_TRUE(testsupport::SameFileBytes(remote + "sales_json_.info", dir_.File("models/sales_json_.info")));
    // A regression model answers only beside its target statistics.
    for (const char* statistic : {"sales_json_.ymean", "sales_json_.ystd"}) {
      EXPECT_TRUE(testsupport::SameFileBytes(remote + statistic, dir_.File(std::string("models/") + statistic)))
          << statistic;
    }
  }
  // The password never reaches the console.
  EXPECT_EQ(tarn_->Stdout().find(sshd_->password()), std::string::npos);

  // /movetodeploy sends a trained key the same way.
  sshd_->ClearRemote();
  Reply moved = tarn_->Get("/movetodeploy?algokey=sales_json&mode=2&credsfile=" + dir_.File("creds.txt") +
                           "&tarnremoterootfolder=" + sshd_->remote_root());
  EXPECT_EQ(moved.body, "{Deploy:2}");
  EXPECT_TRUE(std::filesystem::exists(sshd_->remote_root() + "/deploy/sales_json_.info"));
}

// A model sent with mode 3 is served by the receiving TARN's plain
// /vantapredict; one sent with mode 2 by /vantapredict with
// fullpathtomodels=./deploy; both answer what the sending TARN answers.
TEST_F(TrainingDeployTest, ARemoteTarnServesTheDeployedModel) {
  RequireSshd();
  StartTarn(sshd_->known_hosts_line());
  WriteCreds();
  const std::string ask = "/vantapredict?algokey=sales_json&inputdata=5,3&islogistic=0";
  ASSERT_TRUE(RecordOf(Train(3)).is_object());
  const std::string here = PredictionOf(tarn_->Get(ask));
  ASSERT_FALSE(here.empty()) << tarn_->Stdout();

  auto remote = TarnServer::Start(sshd_->remote_root(),
                                  testsupport::TarnOptions().Env("MODELPASSPHRASE=deploy-test-passphrase\n"));
  ASSERT_TRUE(remote.ok()) << remote.message();
  EXPECT_EQ(PredictionOf((*remote)->Get(ask)), here) << (*remote)->Stdout();

  sshd_->ClearRemote();
  Reply moved = tarn_->Get("/movetodeploy?algokey=sales_json&mode=2&credsfile=" + dir_.File("creds.txt") +
                           "&tarnremoterootfolder=" + sshd_->remote_root());
  ASSERT_EQ(moved.body, "{Deploy:2}");
  EXPECT_EQ(PredictionOf((*remote)->Get(ask + "&fullpathtomodels=./deploy")), here) << (*remote)->Stdout();
  // The models folder of the receiving side holds nothing of it.
  EXPECT_EQ(PredictionOf((*remote)->Get(ask)), "");
}

// The service gets a known-hosts line for the right address but with a key the server does not
// hold, so the deployment has to fail while the model and record stay on the local side.
TEST_F(TrainingDeployTest, UnknownHostKeyFailsTheDeploymentButNotTheTraining) {
  RequireSshd();
  StartTarn(sshd_->ForeignKnownHostsLine());
  WriteCreds();
  Reply trained = Train(2);
  nlohmann::json record = RecordOf(trained);
  ASSERT_TRUE(record.is_object()) << trained.body;
  // rfind with position 0 matches only at the start of the text, so 0 means "begins with this
  // prefix".
  EXPECT_EQ(record["DeployedTo"].get<std::string>().rfind("ERROR: Deploying to Remote Machine Deploy Folder: ", 0),
            0u)
      << record["DeployedTo"];
  EXPECT_TRUE(std::filesystem::exists(dir_.File("models/sales_json_.info")));
  EXPECT_TRUE(std::filesystem::is_empty(sshd_->remote_root() + "/deploy"));
  EXPECT_NE(tarn_->Stdout().find("] ERROR [Runallxp Remote machine deploy - "), std::string::npos);
}

TEST_F(TrainingDeployTest, LocalDeployAndMovetodeployModes) {
  StartTarn("");
  nlohmann::json record = RecordOf(tarn_->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1&deploy=1"));
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["DeployedTo"], "./models/deploy");
  const std::string model = record["Algo"].get<std::string>();
  EXPECT_TRUE(testsupport::SameFileBytes(dir_.File("models/deploy/" + model), dir_.File("models/" + model)));
  // The copy of a training's deploy=1 is served with usedeploy=1.
  const std::string ask = "/vantapredict?algokey=sales_json&inputdata=5,3&islogistic=0";
  const std::string here = PredictionOf(tarn_->Get(ask));
  ASSERT_FALSE(here.empty()) << tarn_->Stdout();
  EXPECT_EQ(PredictionOf(tarn_->Get(ask + "&usedeploy=1")), here);

  // Mode 1 copies into ./deploy beside ./models, which must exist.
  Reply missing = tarn_->Get("/movetodeploy?algokey=sales_json&mode=1");
  EXPECT_NE(missing.body.find("no such file or directory"), std::string::npos) << missing.body;
  std::filesystem::create_directory(dir_.File("deploy"));
  EXPECT_EQ(tarn_->Get("/movetodeploy?algokey=sales_json&mode=1").body, "{Deploy:1}");
  EXPECT_TRUE(testsupport::SameFileBytes(dir_.File("deploy/sales_json_.info"), dir_.File("models/sales_json_.info")));
  for (const char* file : {"sales_json_.ymean", "sales_json_.ystd"}) {
    EXPECT_TRUE(testsupport::SameFileBytes(dir_.File(std::string("deploy/") + file),
                                           dir_.File(std::string("models/") + file)))
        << file;
  }
  // ./deploy is then a models folder of its own.
  EXPECT_EQ(PredictionOf(tarn_->Get(ask + "&fullpathtomodels=./deploy")), here);
  // Any other mode, or none, answers nothing and says why on the console.
  EXPECT_EQ(tarn_->Get("/movetodeploy?algokey=sales_json&mode=5").body, "");
  EXPECT_NE(tarn_->Stdout().find("] ERROR [movetodeploy - mode 5 is not 1 (./deploy), 2 (remote deploy folder) "
                                 "or 3 (remote models folder)]"),
            std::string::npos);
  EXPECT_EQ(tarn_->Get("/movetodeploy?algokey=sales_json").body, "");
  EXPECT_NE(tarn_->Stdout().find("] ERROR [movetodeploy - no mode given: mode 1 copies into ./deploy, "),
            std::string::npos);
  EXPECT_EQ(tarn_->Get("/movetodeploy?algokey=nosuch_json&mode=1").body, "{Error:Key not found}");
}

TEST_F(TrainingDeployTest, LocalDeployThatCannotCopyIsReportedInTheRecord) {
  // A file where the deploy folder belongs: no model can be copied into it.
  WriteText(dir_.File("models/deploy"), "not a folder\n");
  StartTarn("");
  Reply trained = tarn_->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1&deploy=1");
  nlohmann::json record = RecordOf(trained);
  ASSERT_TRUE(record.is_object()) << trained.body;
  // The record keeps the requested mode even though the copy failed; the failure shows in
  // DeployedTo.
  EXPECT_EQ(record["Deployed"], 1);
  const std::string deployed_to = record["DeployedTo"].get<std::string>();
  // Only the beginning is compared, because the path goes on with the name of the winning model.
  EXPECT_EQ(deployed_to.rfind("ERROR: Deploying to Local Machine Deploy Folder: open ./models/deploy/", 0), 0u)
      << deployed_to;
  EXPECT_NE(deployed_to.find("not a directory"), std::string::npos) << deployed_to;
  // The record file tells the same as the answer.
  nlohmann::json stored = nlohmann::json::parse(testsupport::ReadText(dir_.File("models/sales_json_.info")), nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["DeployedTo"], deployed_to);
  EXPECT_NE(tarn_->Stdout().find("] ERROR [Deploycopy Algoutils - open ./models/deploy/"), std::string::npos);
}

}  // namespace
