// /training under the data budget (TARNMAXDATA): a file that needs more than
// the budget gives is refused while it is read, with an answer that names the
// limit, and the service goes on serving; trainings running at once share the
// budget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "endpoints/training_edges_support.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::Reply;
using testsupport::TarnServer;

// Each row of ExactLinearCsv (two inputs, a short label) costs the dataset
// 184 bytes of the budget: 100 rows fit in it, 200 do not.
constexpr char kLimit[] = "30000";

std::string LimitEnv() { return std::string(trainingedges::kEnv) + "TARNMAXDATA=" + kLimit + "\n"; }

std::string Training(const std::string& csv, int classify = 0) {
  return "/training?csvfile=" + csv + "&depvar=y&modelruns=1&classify=" + std::to_string(classify);
}

std::string AnswerAfterEcho(const Reply& reply) {
  const size_t newline = reply.body.find('\n');
  return newline == std::string::npos ? reply.body : reply.body.substr(newline + 1);
}

std::string Refusal(const std::string& csv, const std::string& held) {
  return "{Error: " + csv + ": the training data needs more memory than the limit TARNMAXDATA=" + kLimit +
         " bytes allows (other trainings hold " + held + " bytes of it now)}";
}

TEST(TrainingDataLimit, AFileBeyondTheLimitIsRefusedWhileReadAndOneUnderItTrains) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("under.csv"), trainingedges::ExactLinearCsv(100));
  // Beyond the limit, with a cell no training could read far below the point
  // where the budget runs out: the answer names the limit, not the cell, so
  // the file was refused before it was held whole.
  testsupport::WriteText(dir.File("over.csv"), trainingedges::ExactLinearCsv(1000) + "d1001,x,1,1\n");
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(LimitEnv()));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  for (int classify : {0, 1}) {
    SCOPED_TRACE(classify ? "two-class" : "regression");
    const size_t console_before = tarn.Stdout().size();
    Reply over = tarn.Get(Training("over.csv", classify));
    ASSERT_EQ(over.status, 200);
    EXPECT_EQ(AnswerAfterEcho(over), Refusal("over.csv", "0"));
    EXPECT_THAT(tarn.Stdout().substr(console_before),
                HasSubstr(std::string(classify ? "ERROR [Runall Logisticregression" : "ERROR [Runallxp") +
                          " Training data - over.csv: the training data needs more memory than the limit "
                          "TARNMAXDATA=30000 bytes allows"));
    EXPECT_EQ(tarn.Get("/areyoubusy").status, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/over_json_.info")));

  Reply under = tarn.Get(Training("under.csv"));
  ASSERT_EQ(under.status, 200);
  const nlohmann::json record = trainingedges::RecordOf(under);
  ASSERT_TRUE(record.is_object()) << under.body;
  EXPECT_EQ(record.value("Algokey", ""), "under_json");
  // The budget was given back: the same file trains once more.
  EXPECT_TRUE(trainingedges::RecordOf(tarn.Get(Training("under.csv"))).is_object());
}

// A raw file (empty cells, a text column: families=all reads it with a
// preparation) of rows y = 3a + 2b + 7, the first row's b left empty so that
// the numeric reader gives up at once; colour a text of three levels.
std::string RawCsv(int rows) {
  std::string csv = "Date,a,b,colour,y\n";
  const char* colours[] = {"red", "green", "blue"};
  for (int i = 1; i <= rows; ++i) {
    const int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(i) + "," + (i == 1 ? "" : std::to_string(b)) + "," +
           colours[i % 3] + "," + std::to_string(3 * i + 2 * b + 7) + "\n";
  }
  return csv;
}

// The raw reader holds the file's text and its prepared rows within the same
// budget: a text beyond it is refused before it is read (its rows are few:
// most have no target and are left out), a text within it whose prepared
// rows are not is refused while they are made; both answer as a numeric file
// beyond the limit does, and the service serves on. The limit is above the
// numeric reader's first block, so that reader gives up on the empty cell
// first.
TEST(TrainingDataLimit, ARawFileBeyondTheLimitIsRefusedAsANumericOneIs) {
  constexpr size_t kRawLimit = 200000;
  testsupport::TempDir dir;
  std::string text_over = RawCsv(40);
  for (int i = 41; text_over.size() <= kRawLimit; ++i) text_over += "d" + std::to_string(i) + ",1,1,red,\n";
  const std::string rows_over = RawCsv(1500), under = RawCsv(40);
  ASSERT_LT(rows_over.size(), kRawLimit / 2);
  testsupport::WriteText(dir.File("textover.csv"), text_over);
  testsupport::WriteText(dir.File("rowsover.csv"), rows_over);
  testsupport::WriteText(dir.File("rawunder.csv"), under);
  auto started = TarnServer::Start(
      dir.path(),
      testsupport::TarnOptions().Env(std::string(trainingedges::kEnv) + "TARNMAXDATA=" + std::to_string(kRawLimit) + "\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  for (const std::string csv : {"textover.csv", "rowsover.csv"}) {
    SCOPED_TRACE(csv);
    const std::string refused = csv + ": the training data needs more memory than the limit TARNMAXDATA=200000 bytes allows";
    const size_t console_before = tarn.Stdout().size();
    Reply over = tarn.Get(Training(csv) + "&families=all");
    ASSERT_EQ(over.status, 200);
    EXPECT_EQ(AnswerAfterEcho(over), "{Error: " + refused + " (other trainings hold 0 bytes of it now)}");
    EXPECT_THAT(tarn.Stdout().substr(console_before), HasSubstr("ERROR [Runallxp Training data - " + refused));
    EXPECT_EQ(tarn.Get("/areyoubusy").status, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/textover_json_.info")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/rowsover_json_.info")));

  // A raw file within the budget trains: the refused ones gave theirs back.
  const nlohmann::json record = trainingedges::RecordOf(tarn.Get(Training("rawunder.csv") + "&families=all"));
  ASSERT_TRUE(record.is_object()) << tarn.Stdout().substr(tarn.Stdout().size() > 2000 ? tarn.Stdout().size() - 2000 : 0);
  EXPECT_EQ(record.value("Algokey", ""), "rawunder_json");
}

// Files the service never reads whole: a device and one beyond the file bound
// (a sparse 2 GB file) are refused as unreadable, and the service serves on.
TEST(TrainingDataLimit, ADeviceAndAFileBeyondTheFileBoundAreRefused) {
  testsupport::TempDir dir;
  {
    std::ofstream(dir.File("huge.csv")) << "Date,a,b,y\n";
  }
  std::filesystem::resize_file(dir.File("huge.csv"), uintmax_t{2} << 30);
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(LimitEnv()));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;
  const struct {
    std::string csvfile;
    std::string console;
  } cases[] = {
      {"/dev/zero", "ERROR Opening File:  open /dev/zero: not a regular file"},
      {"huge.csv", "ERROR Opening File:  read huge.csv: more than 1073741824 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csvfile);
    const size_t console_before = tarn.Stdout().size();
    Reply reply = tarn.Get(Training(c.csvfile));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(AnswerAfterEcho(reply), "{Error: No data - check if dependent variable exists.}");
    EXPECT_THAT(tarn.Stdout().substr(console_before), HasSubstr(c.console));
    EXPECT_EQ(tarn.Get("/areyoubusy").status, 200);
  }
}

// A training held while it holds its data (the sanitizer build's pause point)
// leaves the rest of the budget to the next one: a file that fits alone is
// refused beside it, and the refusal says what the other holds.
TEST(TrainingDataLimit, TrainingsAtOnceShareTheLimit) {
#ifndef TARN_SANITIZER_BUILD
  GTEST_SKIP() << "the service has its pause point in the sanitizer build only";
#endif
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("first.csv"), trainingedges::ExactLinearCsv(100));
  testsupport::WriteText(dir.File("second.csv"), trainingedges::ExactLinearCsv(100));
  ASSERT_EQ(::setenv("TARN_PAUSE_AT", "loaded:first.csv", 1), 0);
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(LimitEnv()));
  ::unsetenv("TARN_PAUSE_AT");
  ASSERT_TRUE(started.ok()) << started.message();
  std::unique_ptr<TarnServer> tarn = std::move(*started);
  TarnServer* server = tarn.get();
  std::future<Reply> first = std::async(std::launch::async, [server] { return server->Get(Training("first.csv")); });
  bool paused = false;
  for (int i = 0; i < 3000 && !paused; ++i) {
    paused = tarn->Stdout().find("PAUSED AT loaded:first.csv") != std::string::npos;
    if (!paused && first.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) break;
  }
  ASSERT_TRUE(paused) << tarn->Stdout();

  Reply second = tarn->Get(Training("second.csv"));
  ASSERT_EQ(second.status, 200);
  const std::string answer = AnswerAfterEcho(second);
  EXPECT_THAT(answer, HasSubstr("{Error: second.csv: the training data needs more memory than the limit "
                                "TARNMAXDATA=30000 bytes allows (other trainings hold "));
  // What the first holds is its 100 rows at least, and within the limit.
  const size_t hold = answer.find("hold ");
  ASSERT_NE(hold, std::string::npos) << answer;
  const long held = std::stol(answer.substr(hold + 5));
  EXPECT_GE(held, 100 * 184);
  EXPECT_LE(held, 30000);
  EXPECT_EQ(tarn->Get("/areyoubusy").status, 200);

  ASSERT_EQ(::kill(tarn->pid(), SIGKILL), 0);
  first.wait();
}

}  // namespace
