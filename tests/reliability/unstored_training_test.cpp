// A training whose record or target statistics cannot be stored answers an
// error, not the record: a folder standing where a file must be written makes
// that write fail for any user.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reliability/reliability_support.h"
#include "support/family_fixture.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

std::string ClassCsv(int rows) {
  std::string csv = "Date,a,b,label\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i % 10 + 1;
    const int b = (i * 7) % 10 + 1;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           (a > b ? "1" : "0") + "\n";
  }
  return csv;
}

struct Blocked {
  const char* name;
  const char* training;
  std::vector<const char*> folders;  // under models/, standing where files go
  const char* error;                 // the start of the answer; empty: the record
};

class UnstoredTraining : public testing::TestWithParam<Blocked> {};

TEST_P(UnstoredTraining, AnswersAnError) {
  const Blocked& c = GetParam();
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("models"));
  testsupport::WriteText(dir.File("plant.csv"), reliability::LinearCsv(40));
  testsupport::WriteText(dir.File("cls.csv"), ClassCsv(40));
  // Small stored configurations keep the formula families quick.
  testsupport::WriteText(dir.File("models/plant_jsongp_.param"),
                         std::string("mape,-5.000\n") + familytest::kSymregSmallConfig);
  testsupport::WriteText(dir.File("models/plant_jsongb_.param"),
                         std::string("mape,-5.000\n") + familytest::kBoostingSmallConfig);
  for (const char* folder : c.folders) std::filesystem::create_directories(dir.File(std::string("models/") + folder));
  auto tarn = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  Reply reply = (*tarn)->Get(c.training);
  ASSERT_EQ(reply.status, 200) << reply.error;
  if (*c.error == '\0') {
    EXPECT_TRUE(reliability::RecordOf(reply.body).is_object()) << reply.body;
  } else {
    EXPECT_NE(reply.body.find(c.error), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("\"Algokey\""), std::string::npos) << reply.body;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnstoredTraining,
    testing::Values(
        Blocked{"RegressionRecord", "/training?csvfile=plant.csv&depvar=y&modelruns=1",
                {"plant_json_.info", "plant_json_.infow"}, "{Error: Cannot store the training record - "},
        // The pending record file stands in for the record file.
        Blocked{"RegressionRecordPending", "/training?csvfile=plant.csv&depvar=y&modelruns=1",
                {"plant_json_.info"}, ""},
        Blocked{"RegressionMean", "/training?csvfile=plant.csv&depvar=y&modelruns=1", {"plant_json_.ymean"},
                "{Error: Cannot store the target statistics - "},
        Blocked{"RegressionDeviation", "/training?csvfile=plant.csv&depvar=y&modelruns=1", {"plant_json_.ystd"},
                "{Error: Cannot store the target statistics - "},
        Blocked{"ClassifierRecord", "/training?csvfile=cls.csv&depvar=label&modelruns=1&classify=1",
                {"cls_json_.info", "cls_json_.infow"}, "{Error: Cannot store the training record - "}),
    [](const testing::TestParamInfo<Blocked>& info) { return std::string(info.param.name); });

}  // namespace
