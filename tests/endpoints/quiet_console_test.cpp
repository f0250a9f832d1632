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

  // What is left besides them is a few short progress lines, however many rows the data has.
  int unstamped = 0;
  for (const std::string& line : trainingedges::Lines(quiet)) {
    std::string level;
    if (trainingedges::StampedLevel(line, &level)) continue;
    ++unstamped;
    EXPECT_LT(line.size(), 400u) << line;
  }
  EXPECT_LT(unstamped, 20) << quiet;

  // A second start keeps the folders and what is in them, without a warning.
  auto again = TarnServer::Start(quiet_dir.path(), testsupport::TarnOptions().Env(trainingedges::kEnv));
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_TRUE(std::filesystem::exists(quiet_dir.File("models/sales_json_.info")));
  EXPECT_EQ((*again)->Stdout().find("WARN [main - models"), std::string::npos) << (*again)->Stdout();
}

}  // namespace
