// A first training in a fresh folder, with and without TARNQUIET=1: the
// service makes its model folders, the training and its local deployment work,
// and the quiet console keeps every time-stamped line and drops the data dumps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "endpoints/training_edges_support.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::TarnServer;

// Trains one small model with deploy 1 in dir, which holds nothing but the
// data, and returns the console.
std::string TrainInFreshFolder(const testsupport::TempDir& dir, const std::string& extra_settings) {
  testsupport::WriteText(dir.File("sales.csv"), trainingedges::ExactLinearCsv(40));
  EXPECT_FALSE(std::filesystem::exists(dir.File("models")));
  auto started =
      TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(trainingedges::kEnv + extra_settings));
  if (!started.ok()) {
    ADD_FAILURE() << started.message();
    return "";
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("models/deploy")));
  testsupport::Reply reply = (*started)->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1&deploy=1");
  nlohmann::json record = trainingedges::RecordOf(reply);
  if (!record.is_object()) {
    ADD_FAILURE() << reply.body;
    return "";
  }
  EXPECT_EQ(record["DeployedTo"], "./models/deploy");
  const std::string model = record["Algo"].get<std::string>();
  EXPECT_EQ(testsupport::ReadText(dir.File("models/deploy/" + model)),
            testsupport::ReadText(dir.File("models/" + model)));
  // The worker pool is sized within what the thread library grants: it says
  // nothing about limited workers.
  EXPECT_THAT((*started)->Stderr(), Not(HasSubstr("number of workers is currently limited")));
  return (*started)->Stdout();
}

std::map<std::string, int> StampedLinesByLevel(const std::string& console) {
  std::map<std::string, int> counts;
  for (const std::string& line : trainingedges::Lines(console)) {
    std::string level;
    if (trainingedges::StampedLevel(line, &level)) ++counts[level];
  }
  return counts;
}

TEST(FirstTraining, WorksInAFreshFolderAndTarnquietDropsOnlyTheDumps) {
  testsupport::TempDir verbose_dir, quiet_dir;
  const std::string verbose = TrainInFreshFolder(verbose_dir, "");
  const std::string quiet = TrainInFreshFolder(quiet_dir, "TARNQUIET=1\n");
  ASSERT_FALSE(verbose.empty());
  ASSERT_FALSE(quiet.empty());

  for (const char* dump : {"Config=", "Inputs=", "LinearGradient Data=", "ACTUAL Y:", "PREDICTED Y:",
                           "XTest----", "\"Algokey\": \"sales_json\""}) {
    SCOPED_TRACE(dump);
    EXPECT_THAT(verbose, HasSubstr(dump));
    EXPECT_THAT(quiet, Not(HasSubstr(dump)));
  }

  // The time-stamped lines are still there. (Their counts are not compared:
  // the service seeds its searches from the clock, so two trainings may print
  // different numbers of progress lines.)
  EXPECT_GT(StampedLinesByLevel(quiet)["INFO"], 20);
  for (const char* line : {"] INFO [training]", "] INFO [Runallxp]", "] INFO [Forecastaccuracy Algoutils]",
                           "] INFO [Runallxp Best Algorithm for topicid=-999 is ", "] INFO [StoreYMean "}) {
    EXPECT_THAT(quiet, HasSubstr(line));
  }

  // Nothing is left besides them but the error lines written without a time
  // stamp (a first training finds no stored model to compare with).
  for (const std::string& line : trainingedges::Lines(quiet)) {
    std::string level;
    if (trainingedges::StampedLevel(line, &level)) continue;
    EXPECT_TRUE(line.rfind("ERROR:", 0) == 0 || line.rfind("Error:", 0) == 0) << line;
  }

  // A second start keeps the folders and what is in them, without a warning.
  auto again = TarnServer::Start(quiet_dir.path(), testsupport::TarnOptions().Env(trainingedges::kEnv));
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_TRUE(std::filesystem::exists(quiet_dir.File("models/sales_json_.info")));
  EXPECT_EQ((*again)->Stdout().find("WARN [main - models"), std::string::npos) << (*again)->Stdout();
}

// Two-class trainings and predictions print their progress lines without a
// time stamp too; the quiet console drops them as well.
TEST(QuietConsole, ClassificationAndPredictionPrintOnlyTimeStampedLines) {
  testsupport::TempDir dir;
  std::string csv = "Date,a,b,label\n";
  for (int i = 0; i < 40; ++i) {
    const int a = (i * 7) % 13, b = (i * 5) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           (a > b ? "1" : "0") + "\n";
  }
  testsupport::WriteText(dir.File("labels.csv"), csv);
  testsupport::WriteText(dir.File("sales.csv"), trainingedges::ExactLinearCsv(40));
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(std::string(trainingedges::kEnv) +
                                                                             "TARNQUIET=1\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  ASSERT_TRUE(trainingedges::RecordOf((*started)->Get("/training?csvfile=labels.csv&depvar=label&modelruns=2&classify=1"))
                  .is_object());
  ASSERT_TRUE(trainingedges::RecordOf((*started)->Get("/training?csvfile=sales.csv&depvar=y&modelruns=2")).is_object());
  EXPECT_EQ((*started)->Get("/vantapredict?algokey=labels_json&inputdata=3,2&islogistic=1").status, 200);
  EXPECT_EQ((*started)->Get("/vantapredict?algokey=sales_json&inputdata=3,2&islogistic=0").status, 200);
  const std::string quiet = (*started)->Stdout();
  EXPECT_THAT(quiet, HasSubstr("] INFO [vantapredict]"));
  for (const std::string& line : trainingedges::Lines(quiet)) {
    std::string level;
    if (trainingedges::StampedLevel(line, &level)) continue;
    EXPECT_TRUE(line.rfind("ERROR:", 0) == 0 || line.rfind("Error:", 0) == 0) << line;
  }
}

}  // namespace
