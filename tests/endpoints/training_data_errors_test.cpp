// /training with training data that cannot be used: the answer stays the one
// "no data" error, and the console names the precise cause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "endpoints/training_edges_support.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::Reply;
using testsupport::TarnServer;

// One server answers every case in turn, so the cases also show that a refused training leaves it
// able to take the next request.
TEST(TrainingDataErrors, AnswerStaysNoDataAndTheConsoleNamesTheCause) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("sales.csv"), trainingedges::ExactLinearCsv(8));
  testsupport::WriteText(dir.File("header.csv"), "Date,a,b,y\n");
  testsupport::WriteText(dir.File("ragged.csv"), "Date,a,b,y\nd1,1,2,3\nd2,4,5\nd3,7,8,9\n");
  testsupport::WriteText(dir.File("words.csv"), "Date,a,b,y\nd1,1,2,3\nd2,4,five,6\n");
  // C's number parsing accepts the spellings nan and inf, so this file and the next one check that
  // such values are refused like ordinary text.
  testsupport::WriteText(dir.File("nan.csv"), "Date,a,b,y\nd1,1,2,3\nd2,4,NaN,6\n");
  testsupport::WriteText(dir.File("inf.csv"), "Date,a,b,y\nd1,1,2,inf\nd2,4,5,6\n");
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(trainingedges::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  // The reference points into what started owns, so started must outlive every use of tarn.
  TarnServer& tarn = **started;

  // The csvfile and depvar texts go into the query unescaped, so a new case needs names that are
  // valid in a URL as they stand.
  struct Case {
    const char* what;
    const char* csvfile;
    const char* depvar;
    int classify;
    std::string console;  // the ERROR line's text after its time stamp
  };
  // With classify 1 the same data fault is reported under another prefix, "Runall
  // Logisticregression" instead of "Runallxp". The "date" case expects the label column to be
  // recognised although the header spells it "Date".
  const Case cases[] = {
      {"wrong column", "sales.csv", "Sales", 0,
       "] ERROR [Runallxp Training data - sales.csv: no column \"Sales\" in the header, whose columns are "
       "\"Date\", \"a\", \"b\", \"y\"]"},
      {"missing file", "nosuch.csv", "y", 0,
       "] ERROR [Runallxp Training data - stat nosuch.csv: no such file or directory]"},
      {"header only", "header.csv", "y", 0,
       "] ERROR [Runallxp Training data - header.csv: no data rows below the header]"},
      {"ragged line", "ragged.csv", "y", 0,
       "] ERROR [Runallxp Training data - ragged.csv line 3: 3 fields where the header has 4]"},
      {"text in an input", "words.csv", "y", 0,
       "] ERROR [Runallxp Training data - words.csv line 3: cannot read \"five\" in column \"b\" as a "
       "number]"},
      {"label column as dependent", "sales.csv", "date", 0,
       "] ERROR [Runallxp Training data - sales.csv: the dependent variable \"date\" names the first column, "
       "which "
       "holds row labels]"},
      {"NaN in an input", "nan.csv", "y", 0,
       "] ERROR [Runallxp Training data - nan.csv line 3: cannot read \"NaN\" in column \"b\" as a number]"},
      {"inf as a target", "inf.csv", "y", 0,
       "] ERROR [Runallxp Training data - inf.csv line 2: cannot read \"inf\" in column \"y\" as a number]"},
      {"classifier, NaN in an input", "nan.csv", "y", 1,
       "] ERROR [Runall Logisticregression Training data - nan.csv line 3: cannot read \"NaN\" in column \"b\" "
       "as a number]"},
      {"classifier, text in an input", "words.csv", "y", 1,
       "] ERROR [Runall Logisticregression Training data - words.csv line 3: cannot read \"five\" in column "
       "\"b\" "
       "as a number]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Remembering the length lets the check below look only at what this request printed; a line
    // left by an earlier case cannot satisfy it.
    const size_t console_before = tarn.Stdout().size();
    Reply reply = tarn.Get(std::string("/training?csvfile=") + c.csvfile + "&depvar=" + c.depvar +
                           "&modelruns=1&classify=" + std::to_string(c.classify));
    ASSERT_EQ(reply.status, 200);
    // The echo line ends at the first newline and the error must be everything after it. The
    // assertion matters because npos + 1 wraps to 0 and would compare the whole body.
    const size_t newline = reply.body.find('\n');
    ASSERT_NE(newline, std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.substr(newline + 1), "{Error: No data - check if dependent variable exists.}");
    const std::string console = tarn.Stdout().substr(console_before);
    EXPECT_THAT(console, HasSubstr(c.console));
  }
  // Nothing was trained.
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/sales_json_.info")));
  // Model files take their name from the csv's base name. nan.csv was sent with classify 0 and 1,
  // so this covers both kinds of training.
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/nan_json_.info")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("models/inf_json_.info")));
}

// The dependent column is the one of the name given, even after a column
// whose name differs in letter case only, and a byte-order mark before the
// header is no part of the first column's name.
TEST(TrainingDataErrors, ExactColumnNameWinsAndTheByteOrderMarkIsDropped) {
  testsupport::TempDir dir;
  // The literal is split after the mark because a hex escape takes every hex digit that follows,
  // and would swallow the "Da" of "Date". Y stands before y, so a search ignoring case would stop
  // at the wrong column.
  std::string csv = "\xEF\xBB\xBF" "Date,Y,a,y\n";
  // Y stays within 100 to 110 while y runs from 10 to 43, so the mean reveals which column was
  // used.
  for (int i = 1; i <= 12; ++i) {
    csv += "d" + std::to_string(i) + "," + std::to_string(100 + (i * 7) % 11) + "," + std::to_string(i) + "," +
           std::to_string(3 * i + 7) + "\n";
  }
  testsupport::WriteText(dir.File("cases.csv"), csv);
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(trainingedges::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  Reply reply = (*started)->Get("/training?csvfile=cases.csv&depvar=y&modelruns=1");
  const nlohmann::json record = trainingedges::RecordOf(reply);
  ASSERT_TRUE(record.is_object()) << reply.body;
  EXPECT_EQ(record["DependentVariable"], "y");
  // Y remains an ordinary input, and "Date" must match without the three mark bytes.
  EXPECT_EQ(record["Fieldnames"], "Date,Y,a");
  // The statistics are those of y = 3i + 7 over the training rows (i = 1 ... 9).
  EXPECT_DOUBLE_EQ(record["YMean"].get<double>(), 22);
}

}  // namespace
