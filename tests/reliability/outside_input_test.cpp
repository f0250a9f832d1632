// Hostile input through the running service: documents nested 100 000 deep,
// request-named files that are FIFOs, devices or larger than their bound,
// settings files and the process environment named as training data,
// statistics and records that are damaged, a damaged database, and the opt-in
// data root. Each gets the endpoint's own answer, nothing secret reaches the
// console, and the service keeps answering.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reliability/reliability_support.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Reply;
using testsupport::TarnServer;

constexpr char kPassphrase[] = "reliability-test-passphrase";
constexpr char kNoData[] = "\n{Error: No data - check if dependent variable exists.}";
constexpr int kDeep = 100000;

// A training document whose rows are kDeep nested arrays, in the quoted
// literal form the file modes read.
std::string DeepDocumentFile() {
  const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
  return nlohmann::json("{\"RowsAlignedData\":" + deep + "}").dump() + "\n";
}

// Whether the service still answers its liveness check.
bool Alive(TarnServer& tarn) {
  Reply alive = tarn.Get("/areyoubusy");
  return alive.status == 200 && alive.body.rfind("tarn,", 0) == 0;
}

// The longest line of a text.
size_t LongestLine(const std::string& text) {
  size_t longest = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
  return longest;
}

// Each test has its own service, trained on sales.csv in a fresh working
// folder, so that what one test damages no other sees.
class OutsideInput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "models");
    testsupport::WriteText(dir.File("sales.csv"), reliability::LinearCsv(24));
    testsupport::WriteText(dir.File("moray.env"), "KAFKA_CONNECT_BOOTSTRAP_SERVERS=127.0.0.1:1\n");
    auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn = std::move(*started);
    Reply trained = tarn->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1");
    ASSERT_EQ(trained.status, 200);
    ASSERT_TRUE(reliability::RecordOf(trained.body).is_object()) << trained.body;
  }

  testsupport::TempDir dir;
  std::unique_ptr<TarnServer> tarn;
};

// A document nested far deeper than any reader takes is answered as one that
// does not parse, in both file modes that read documents.
TEST_F(OutsideInput, DeeplyNestedDocumentsAreRefusedAndTheServiceLives) {
  const std::string deep = dir.File("deep.txt");
  testsupport::WriteText(deep, DeepDocumentFile());
  const std::string cannot_parse = "{\"ERROR\":\"TARN cannot parse the json in topic:" + deep + "\"}";

  Reply trained = tarn->Get("/moraytraining?produceto=out&morayconfigfile=moray.env&companyname=acme"
                             "&consumerid=deep&producerid=p&topicid=7&modelruns=1&trainingdatafilepath=" +
                             deep);
  EXPECT_EQ(trained.status, 200) << trained.error;
  EXPECT_EQ(trained.body, cannot_parse);
  ASSERT_TRUE(Alive(*tarn));

  Reply predicted = tarn->Get(
      "/morayanomalypredicttarn?morayconfigfile=moray.env&companyname=acme&topicid=4&produceto=risk"
      "&flags=topic=amount,type=or,topictype=numeric,v1>100,sc>0.5&fullpathtotestdata=" +
      deep + "&fullpathtopeergroupdata=" + deep);
  EXPECT_EQ(predicted.status, 200) << predicted.error;
  EXPECT_EQ(predicted.body, cannot_parse);
  ASSERT_TRUE(Alive(*tarn));
  EXPECT_NE(tarn->Stdout().find("ERROR [moraytraining Cannot parse JSON]"), std::string::npos);
  EXPECT_NE(tarn->Stdout().find("ERROR [morayanomalypredicttarn Cannot parse JSON]"), std::string::npos);
}

// Files that are no regular files are refused before they are opened for
// reading (a FIFO would block the request for good, a device would be read
// without end), and a regular file over the bound is refused without being
// read: each answers the endpoint's own error.
TEST_F(OutsideInput, RequestNamedFilesAreRegularAndBounded) {
  const std::string fifo = dir.File("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: one byte over the bound without filling the disk.
  const std::string huge = dir.File("huge.csv");
  {
    std::ofstream out(huge);
    out << "Date,a,b,y\n";
  }
  fs::resize_file(huge, (std::uintmax_t{1} << 30) + 1);

  struct Case {
    std::string file;
    std::string console;  // the line the refusal prints
  };
  const Case cases[] = {
      {fifo, "ERROR Opening File:  open " + fifo + ": not a regular file"},
      {"/dev/zero", "ERROR Opening File:  open /dev/zero: not a regular file"},
      {huge, "ERROR Opening File:  read " + huge + ": more than 1073741824 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reply reply = tarn->Get("/training?depvar=y&modelruns=1&csvfile=" + c.file);
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_NE(reply.body.find(kNoData), std::string::npos) << reply.body;
    EXPECT_NE(tarn->Stdout().find(c.console), std::string::npos);
    ASSERT_TRUE(Alive(*tarn));
  }

  // A FIFO as the stream training's document file ends the request as an
  // unreadable file does.
  Reply stream = tarn->Get("/moraytraining?produceto=out&morayconfigfile=moray.env&companyname=acme"
                            "&consumerid=fifo&producerid=p&topicid=7&modelruns=1&trainingdatafilepath=" +
                            fifo);
  EXPECT_EQ(stream.status, 200) << stream.error;
  EXPECT_EQ(stream.body, "");
  EXPECT_NE(tarn->Stdout().find("Error=open " + fifo + ": not a regular file"), std::string::npos);

  // Credentials that cannot be read: deploying answers its own error.
  for (const std::string& creds : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(creds);
    Reply deployed = tarn->Get("/movetodeploy?algokey=sales_json&mode=3&credsfile=" + creds);
    EXPECT_EQ(deployed.status, 200) << deployed.error;
    EXPECT_EQ(deployed.body, "{Error:ERROR: Cannot make FTP connection. Check credentials.}");
  }
  ASSERT_TRUE(Alive(*tarn));
}

// A deployment that fails never costs the training its answer: the record
// comes back, and it names the failed deployment.
TEST_F(OutsideInput, FailedDeploymentKeepsTheTrainingsAnswer) {
  Reply reply = tarn->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1&deploy=3&credsfile=/dev/zero");
  ASSERT_EQ(reply.status, 200) << reply.error;
  const nlohmann::json record = reliability::RecordOf(reply.body);
  ASSERT_TRUE(record.is_object()) << reply.body;
  EXPECT_EQ(record["Algokey"], "sales_json");
  EXPECT_EQ(record["DeployedTo"].get<std::string>().rfind("ERROR: Deploying to Remote Machine Models Folder: ", 0),
            0u)
      << reply.body;
}

// Values read from a file a request names reach the console only as short
// excerpts, and a settings line (holding "=") not at all: neither the
// passphrase of tarn.env nor the environment shows.
TEST_F(OutsideInput, ConsoleQuotesNoSecretAndNoLongValue) {
  const size_t earlier = tarn->Stdout().size();
  const std::string wide = dir.File("wide.csv");
  testsupport::WriteText(wide, std::string(1 << 20, 'h') + ",y\nd1,1\nd2,2\n");
  const std::string queries[] = {
      "/training?csvfile=tarn.env&depvar=MODELPASSPHRASE&modelruns=1",
      "/training?csvfile=/proc/self/environ&depvar=MODELPASSPHRASE&modelruns=1",
      "/training?csvfile=" + wide + "&depvar=nosuch&modelruns=1",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    Reply reply = tarn->Get(query);
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_NE(reply.body.find(kNoData), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find(kPassphrase), std::string::npos);
  }
  ASSERT_TRUE(Alive(*tarn));
  const std::string out = tarn->Stdout().substr(earlier);
  EXPECT_EQ(out.find(kPassphrase), std::string::npos);
  EXPECT_NE(out.find("whose columns are (not shown: it holds \"=\")"), std::string::npos);
  EXPECT_NE(out.find("whose columns are \"" + std::string(64, 'h') + "...\", \"y\""), std::string::npos);
  EXPECT_LT(LongestLine(out), size_t{4096});
}

// Target statistics that are not finite numbers, or so large that the
// plausibility band overflows, are unreadable; a record whose model name
// would leave the models folder is refused with a console line.
TEST_F(OutsideInput, DamagedStatisticsAndRecordsAreNotServed) {
  const std::string query = "/vantapredict?algokey=sales_json&inputdata=10,5&islogistic=0";
  Reply good = tarn->Get(query);
  ASSERT_NE(good.body.find("\"Vantaprediction\""), std::string::npos) << good.body;

  const std::string mean_file = dir.File("models/sales_json_.ymean");
  const std::string original_mean = testsupport::ReadText(mean_file);
  for (const std::string& mean : {"1e308", "nan", "inf", "-1e308"}) {
    SCOPED_TRACE(mean);
    testsupport::WriteText(mean_file, mean);
    Reply reply = tarn->Get(query);
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.body, "");
  }
  testsupport::WriteText(mean_file, original_mean);
  EXPECT_NE(tarn->Stdout().find("WARN [vantapredict Cannot cannot convert y mean to float]"), std::string::npos);

  const std::string record_file = dir.File("models/sales_json_.info");
  const std::string original_record = testsupport::ReadText(record_file);
  nlohmann::json damaged = nlohmann::json::parse(original_record);
  damaged["Algo"] = "../../tarn.env";
  testsupport::WriteText(record_file, damaged.dump());
  Reply reply = tarn->Get(query);
  testsupport::WriteText(record_file, original_record);
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, "");
  EXPECT_NE(tarn->Stdout().find("Algo ../../tarn.env is not a plain model name"), std::string::npos);
  EXPECT_NE(tarn->Get(query).body.find("\"Vantaprediction\""), std::string::npos);
}

// A tarn.db cut short is refused before it is mapped: the service starts
// with an ERROR, every database call answers with one, and the model files
// are still served. The file is left as it is for the operator.
TEST(DamagedDatabase, IsReportedAndTheModelsAreStillServed) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "models");
  testsupport::WriteText(dir.File("sales.csv"), reliability::LinearCsv(24));
  {
    auto first = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
    ASSERT_TRUE(first.ok()) << first.message();
    ASSERT_EQ((*first)->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1").status, 200);
  }
  const std::string db = dir.File("tarn.db");
  const auto full_size = fs::file_size(db);
  fs::resize_file(db, full_size / 2);
  const std::string cut = testsupport::ReadText(db);

  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;
  const std::string damaged = "ERROR [opendb tarndb - open tarn.db: the database file is damaged: it holds " +
                              std::to_string(full_size / 2) + " bytes";
  EXPECT_NE(tarn.Stdout().find(damaged), std::string::npos) << tarn.Stdout();

  Reply keys = tarn.Get("/getalgokeys");
  EXPECT_EQ(keys.status, 200) << keys.error;
  EXPECT_EQ(keys.body.find("sales_json"), std::string::npos);
  Reply predicted = tarn.Get("/vantapredict?algokey=sales_json&inputdata=10,5&islogistic=0");
  EXPECT_NE(predicted.body.find("\"Vantaprediction\""), std::string::npos) << predicted.body;
  EXPECT_TRUE(Alive(tarn));
  EXPECT_EQ(testsupport::ReadText(db), cut);
}

// A tarn.db found empty at start is started anew with an ERROR line saying
// that its records are gone.
TEST(DamagedDatabase, AnEmptyFileIsReportedAtStart) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("tarn.db"), "");
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  EXPECT_NE((*started)->Stdout().find(
                "ERROR [main - tarn.db is empty: a new database is started in it, and any records it held are lost]"),
            std::string::npos)
      << (*started)->Stdout();
  EXPECT_EQ((*started)->Get("/getalgokeys").status, 200);
}

// With TARNDATAROOT set, every path a request names must resolve inside it,
// symbolic links followed; any other is refused with status 400 and an ERROR
// line before anything is read or written.
TEST(DataRoot, PathsARequestNamesStayInside) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "data/models");
  testsupport::WriteText(dir.File("data/sales.csv"), reliability::LinearCsv(24));
  testsupport::WriteText(dir.File("outside.csv"), reliability::LinearCsv(24));
  fs::create_symlink(dir.File("outside.csv"), dir.File("data/link.csv"));
  const std::string root = dir.File("data");
  auto started = TarnServer::Start(
      dir.path(), testsupport::TarnOptions().Env(std::string(reliability::kEnv) + "TARNDATAROOT=" + root + "\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  Reply inside = tarn.Get("/training?csvfile=data/sales.csv&depvar=y&modelruns=1");
  EXPECT_EQ(inside.status, 200);
  EXPECT_TRUE(reliability::RecordOf(inside.body).is_object()) << inside.body;

  struct Case {
    std::string query;
    std::string refusal;
  };
  const Case refused[] = {
      {"/training?depvar=y&csvfile=outside.csv", "csvfile outside.csv"},
      {"/training?depvar=y&csvfile=data/../outside.csv", "csvfile data/../outside.csv"},
      {"/training?depvar=y&csvfile=data/link.csv", "csvfile data/link.csv"},
      {"/training?depvar=y&csvfile=data/sales.csv&deploy=3&credsfile=/etc/passwd", "credsfile /etc/passwd"},
      {"/vantapredict?algokey=sales_json&inputdata=1,2&fullpathtomodels=models", "fullpathtomodels models"},
      {"/moraytraining?produceto=o&morayconfigfile=" + root + "/m.env&companyname=a&consumerid=c&producerid=p"
       "&trainingdatafilepathonly=/tmp",
       "trainingdatafilepathonly /tmp"},
      {"/movetodeploy?algokey=sales_json&mode=2&credsfile=" + dir.File("outside.csv"),
       "credsfile " + dir.File("outside.csv")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.query);
    Reply reply = tarn.Get(c.query);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, c.refusal + " is outside TARNDATAROOT " + root + "\n");
    EXPECT_NE(tarn.Stdout().find("ERROR [" + c.refusal + " is outside TARNDATAROOT " + root + "]"),
              std::string::npos);
  }
  Reply predicted = tarn.Get("/vantapredict?algokey=sales_json&inputdata=10,5&islogistic=0&fullpathtomodels=" +
                             root + "/models");
  EXPECT_EQ(predicted.status, 200);
  EXPECT_TRUE(Alive(tarn));
}

}  // namespace
