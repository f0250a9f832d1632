// Stream training without a broker: the request checks, the CSV file built
// from a MORAY document, the training hand-over and the result JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include "core/busy_reset.h"
#include "core/globals.h"
#include "moray/moraytraining.h"
#include "moray/parsejson.h"
#include "moray/request.h"
#include "moray/result_json.h"
#include "moray/starttraining.h"
#include "moray_test_util.h"
#include "stream/stream_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using moraytest::CaptureOutput;
using moraytest::Contains;
using moraytest::Document;
using moraytest::Var;
using moraytraining::MoraytrainingRequest;

// Fills in the five required parameters and nothing else; tests take away or change one thing at a
// time. Consumefrom is not among them, so a request without a topic passes the first check.
MoraytrainingRequest CompleteRequest() {
  MoraytrainingRequest r;
  r.Produceto = "out";
  r.Morayconfigfile = "moray.env";
  r.Companyname = "acme";
  r.Consumerid = "c1";
  r.Producerid = "p1";
  return r;
}

std::vector<std::string> Lines(const std::string& text) { return testsupport::SplitLines(text); }

// Other tests rely on these values without setting them, above all Topicid -999 for stream mode
// and Partition -1 for a list built from Numpartition.
TEST(MoraytrainingRequest, DefaultsAsDocumented) {
  MoraytrainingRequest r;
  EXPECT_EQ(r.Brokerport, 0);
  EXPECT_EQ(r.Partition, -1);
  EXPECT_EQ(r.Numpartition, 3);
  EXPECT_EQ(r.Delay, 100);
  EXPECT_EQ(r.Offset, -1);
  EXPECT_EQ(r.Modelsearchtuner, 80);
  EXPECT_EQ(r.Topicid, -999);
  EXPECT_EQ(r.Trainingdatafilepathonly, "./models");
  EXPECT_EQ(r.Minforecast, "0");
}

TEST(MoraytrainingRequest, SearchTunerOutsideZeroToHundredBecomesEighty) {
  struct Case {
    int64_t in, out;
  };
  // Both ends belong to the range: 0 and 100 stay as they are, while -1 and 101, the nearest
  // values outside, become 80. A value out of range is not moved to the nearer end.
  constexpr Case cases[] = {{150, 80}, {-5, 80}, {101, 80}, {-1, 80}, {100, 100}, {0, 0}, {37, 37}};
  for (const auto& c : cases) EXPECT_EQ(moraytraining::CorrectSearchTuner(c.in), c.out) << c.in;
}

TEST(MoraytrainingRequest, PartitionsToRead) {
  struct Case {
    int64_t partition, numpartition;
    std::vector<int> expected;
  };
  // A partition of 0 or more is taken alone and Numpartition is then ignored, so {2, 0} still
  // gives partition 2. With -1 the list counts from 0 up to Numpartition - 1, and a count of zero
  // or less gives an empty list. In the last case 4294967298 is 2^32 + 2, which a plain cast to a
  // 32-bit int would turn into partition 2.
  const Case cases[] = {
      {-1, 3, {0, 1, 2}}, {2, 3, {2}}, {2, 0, {2}}, {0, 5, {0}}, {-1, 0, {}}, {-1, -4, {}}, {-1, 1, {0}},
      // Beyond the int range: clamped, never wrapped onto a real partition.
      {4294967298LL, 3, {std::numeric_limits<int>::max()}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(moraytraining::PartitionList(c.partition, c.numpartition), c.expected)
        << c.partition << " " << c.numpartition;
  EXPECT_EQ(moraytraining::PartitionListText({0, 1, 2}), "[0 1 2]");
  EXPECT_EQ(moraytraining::PartitionListText({}), "[]");
}

// Every required parameter, when missing, gives the same answer, and nothing
// is read, set or written.
TEST(Moraytraining, MissingRequiredParameterAnswer) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // Pointers to members let one loop blank a different field in each pass while the other four
  // stay filled.
  std::string MoraytrainingRequest::*required[] = {
      &MoraytrainingRequest::Produceto, &MoraytrainingRequest::Morayconfigfile, &MoraytrainingRequest::Companyname,
      &MoraytrainingRequest::Consumerid, &MoraytrainingRequest::Producerid};
  for (auto field : required) {
    MoraytrainingRequest r = CompleteRequest();
    r.*field = "";
    std::string answer;
    // No stubs are passed: the default orchestrators are not reached, because the check of the
    // parameters ends the run first.
    std::string out = CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "host:1"); });
    EXPECT_EQ(answer,
              "{\"ERROR\":\"TARN must specify produceto,morayconfigfile,companyname,consumerid,producerid.\"}");
    EXPECT_TRUE(Contains(out, "] ERROR [moraytraining Data entry]")) << out;
    EXPECT_FALSE(Contains(out, "GoDotEnvVariable")) << out;
  }
  // The working directory is the temporary folder, so a file or folder made under a relative path
  // during one of the runs would show up here.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A consumer id names the CSV file; one that could leave the folder is refused
// before anything is read or written.
TEST(Moraytraining, UnsafeConsumerIdIsRefusedAndNothingIsWritten) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // The folder sub exists on purpose: without it, opening sub/x.csv would fail for lack of a
  // folder and the test could not tell that from a refusal.
  fs::create_directories(dir.path() / "models" / "sub");
  const std::string document = Document({{{"Dependentvariable", "y", {"1", "2"}, "2"}}});
  testsupport::WriteText(dir.File("doc.txt"), core::json::Quote(document));
  testsupport::WriteText(dir.File("moray.env"), "KAFKA_CONNECT_BOOTSTRAP_SERVERS=127.0.0.1:1\n");
  // The ids cover a step to the parent folder, a subfolder, a backslash, the bare parent name, two
  // dots inside a name and an absolute path. The id x..y has no separator and is refused all the
  // same.
  for (const char* id : {"../escape", "sub/x", "a\\b", "..", "x..y", "/abs"}) {
    MoraytrainingRequest r = CompleteRequest();
    r.Consumerid = id;
    r.Morayconfigfile = dir.File("moray.env");
    r.Topicid = 7;
    r.Trainingdatafilepath = dir.File("doc.txt");
    moraytest::Stubs stubs;
    std::string answer;
    std::string out =
        CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "h", stubs.orchestrators()); });
    auto parsed = core::json::Json::parse(answer, nullptr, false);
    // Fatal, because the lookup of ERROR in the next line needs an object.
    ASSERT_TRUE(parsed.is_object()) << answer;
    EXPECT_TRUE(Contains(parsed["ERROR"].get<std::string>(), "consumerid")) << answer;
    EXPECT_TRUE(Contains(out, "] ERROR [moraytraining consumerid must be a plain file name")) << out;
    EXPECT_TRUE(stubs.regression->requests().empty());

    // parsejson is also called directly, to show that it refuses such an id by itself and does not
    // depend on the check made by Runmoraytraining. An empty csvfile tells the caller that no file
    // was named.
    auto direct = moraytraining::parsejson(document, id, 7, dir.File("models"));
    EXPECT_FALSE(direct.error.ok()) << id;
    EXPECT_EQ(direct.csvfile, "");
  }
  // Only what the test itself made is there: no CSV file anywhere, no tarndata.
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    found.push_back(fs::relative(entry.path(), dir.path()).string());
  // A directory iterator gives its entries in no fixed order, so the names are sorted before they
  // are compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"doc.txt", "models", "models/sub", "moray.env"}));
}

// A deploy value that names no deploy mode is refused before anything is
// read, written or trained.
TEST(Moraytraining, DeployValueThatNamesNoModeIsRefused) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  const std::string document = Document({{{"Dependentvariable", "y", {"1", "2"}, "2"}}});
  testsupport::WriteText(dir.File("doc.txt"), core::json::Quote(document));
  testsupport::WriteText(dir.File("moray.env"), "KAFKA_CONNECT_BOOTSTRAP_SERVERS=127.0.0.1:1\n");
  // The values lie just below the range, just above it, further above, and beyond what a 32-bit
  // int can hold. The explicit int64_t gives the braced list one element type.
  for (const int64_t deploy : {int64_t{7}, int64_t{-1}, int64_t{4}, int64_t{9999999999}}) {
    SCOPED_TRACE(deploy);
    MoraytrainingRequest r = CompleteRequest();
    r.Morayconfigfile = dir.File("moray.env");
    r.Topicid = 7;
    r.Trainingdatafilepath = dir.File("doc.txt");
    r.Trainingdatafilepathonly = dir.File("models");
    r.Deploy = deploy;
    moraytest::Stubs stubs;
    std::string answer;
    std::string out =
        CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "h", stubs.orchestrators()); });
    // The same sentence is expected in the answer, there with TARN in front, and in the printed
    // error line, and both end with the value that was given.
    const std::string why = "deploy must be 0 (keep), 1 (local deploy folder), 2 (remote deploy folder) or 3 "
                            "(remote models folder), not " + std::to_string(deploy);
    EXPECT_EQ(answer, "{\"ERROR\":\"TARN " + why + "\"}");
    EXPECT_TRUE(Contains(out, "] ERROR [moraytraining " + why + "]")) << out;
    EXPECT_FALSE(Contains(out, "GoDotEnvVariable")) << out;
    EXPECT_TRUE(stubs.regression->requests().empty());
  }
  // Only what the test itself made is there.
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    found.push_back(fs::relative(entry.path(), dir.path()).string());
  std::sort(found.begin(), found.end());
  // The models folder is missing from the list although the request names it, so the refusal comes
  // before a folder is made.
  EXPECT_EQ(found, (std::vector<std::string>{"doc.txt", "moray.env"}));
}

TEST(Moraytraining, EmptyClusterEndsWithoutAnswer) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // The stream settings outlast a single run, so a cluster left by an earlier test has to be
  // cleared or the run would find one. They are cleared again at the end for the tests that
  // follow.
  moraytest::ClearStreamSettings();
  // The file has no KAFKA_CONNECT_BOOTSTRAP_SERVERS entry, and the request gives no broker host
  // either.
  testsupport::WriteText(dir.File("moray.env"), "ONPREM=1\n");
  MoraytrainingRequest r = CompleteRequest();
  r.Morayconfigfile = dir.File("moray.env");
  // Starts with a different text, so that the empty string checked below is known to come from the
  // call.
  std::string answer = "unset";
  core::globals::ClearBusyForTest();
  std::string out = CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "h"); });
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining Invalid Kafka cluster: ]")) << out;
  // The flag was cleared just before the call, so it was set during this run: even a run that ends
  // without a cluster marks the program as busy.
  EXPECT_TRUE(core::globals::IsBusy());
  EXPECT_FALSE(fs::exists(dir.File("tarndata")));
  moraytest::ClearStreamSettings();
}

TEST(Moraytraining, MissingCertificatesAnswerTheCertificateError) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  moraytest::ClearStreamSettings();
  // With ONPREM=0 and TLS enabled the connection needs certificates, and the temporary folder
  // holds none. The cluster address is filled in so that the run gets past the check for an empty
  // cluster.
  testsupport::WriteText(dir.File("moray/moray.env"), "ONPREM=0\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=127.0.0.1:1\n");
  MoraytrainingRequest r = CompleteRequest();
  r.Morayconfigfile = dir.File("moray/moray.env");
  r.Enabletls = 1;
  std::string answer;
  std::string out = CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "h"); });
  EXPECT_EQ(answer, "{\"ERROR\":\"TARN Invalid certificates.\"}");
  // The connection line is printed before the certificates are looked at, so it appears even in a
  // run that fails on them.
  EXPECT_TRUE(Contains(out, "] INFO [moraytraining Making connection to: 127.0.0.1:1]")) << out;
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining Invalid certificates]")) << out;
  EXPECT_FALSE(Contains(out, "Reading from Kafka"));
  moraytest::ClearStreamSettings();
}

TEST(Parsejson, CsvPathFollowsTheTopicId) {
  // Only -999 leaves the suffix out. Another negative id is a normal topic id, so -3 gives
  // c1_topicid-3.csv.
  EXPECT_EQ(moraytraining::TrainingCsvPath("./models", "c1", -999), "./models/c1.csv");
  EXPECT_EQ(moraytraining::TrainingCsvPath("/data/m", "c1", 7), "/data/m/c1_topicid7.csv");
  EXPECT_EQ(moraytraining::TrainingCsvPath("m", "c1", -3), "m/c1_topicid-3.csv");
}

// Header from every variable object in document order; the dependent
// variable is the last one named; rows come from the last "rows" read.
TEST(Parsejson, HeaderRowsAndDependentVariable) {
  // The "rows" values in reading order are 4, empty, 3 and empty. Empty ones are passed over, so 3
  // counts and the fourth value of a is dropped. The dependent variable is y although b comes
  // after it, since b is an independent one.
  const std::string document = Document({
      {{"Independentvariable", "a", {"1", "2", "3", "4"}, "4"}, {"Dependentvariable", "first", {"9", "9", "9"}, ""}},
      {{"Dependentvariable", "y", {"10", "20", "30"}, "3"}, {"Independentvariable", "b", {"x,1", "\"q\"", " s"}, ""}},
  });
  auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(document), "05/07/2022");
  EXPECT_EQ(csv.depvar, "y");
  // Cells are quoted where CSV needs it: for a comma, for a quote, which is also doubled, and here
  // for a leading space too. Plain numbers stay bare.
  EXPECT_EQ(Lines(csv.text), (std::vector<std::string>{
                                 "Date,a,first,y,b",
                                 "05/07/2022,1,9,10,\"x,1\"",
                                 "05/07/2022,2,9,20,\"\"\"q\"\"\"",
                                 "05/07/2022,3,9,30,\" s\"",
                             }));
}

TEST(Parsejson, LastRowsValueCounts) {
  struct Case {
    std::vector<std::string> rows;  // "rows" of the three objects, "" for none
    size_t expected_rows;
  };
  // The last text that is not empty decides, even when it is smaller or no number: 3 followed by 1
  // gives one row, and 3 followed by zero gives none. A negative count also gives none. A plus
  // sign is accepted, but a leading space makes the text count as 0.
  const Case cases[] = {
      {{"2", "3", ""}, 3}, {{"3", "", "1"}, 1}, {{"3", "3", "zero"}, 0}, {{"", "", ""}, 0}, {{"3", "3", "-2"}, 0},
      {{"2", "+3", ""}, 3}, {{"2", " 3", ""}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Var> vars;
    for (size_t i = 0; i < 3; ++i)
      vars.push_back({"Independentvariable", "v" + std::to_string(i), {"1", "2", "3"}, c.rows[i]});
    auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(Document({vars})), "d");
    // The header line is there even when no data row is, hence the 1 that is added.
    EXPECT_EQ(Lines(csv.text).size(), 1 + c.expected_rows) << c.rows[0] << "," << c.rows[1] << "," << c.rows[2];
    // All three objects are independent variables, so there is no name to return.
    EXPECT_EQ(csv.depvar, "");
  }
}

// A variable with fewer values than rows gets empty cells; other columns are
// not disturbed.
TEST(Parsejson, FewerValuesThanRowsGiveEmptyCells) {
  const std::string document = Document({{
      {"Independentvariable", "a", {"1"}, "3"},
      {"Independentvariable", "b", {}, "3"},
      {"Dependentvariable", "y", {"7", "8", "9"}, "3"},
  }});
  auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(document), "d");
  // Variable a runs out after the first row and b has no values from the start, yet y stays in the
  // fourth column because each missing value still gets its comma.
  EXPECT_EQ(Lines(csv.text), (std::vector<std::string>{"Date,a,b,y", "d,1,,7", "d,,,8", "d,,,9"}));
}

// Rows beyond the last value of every variable would carry only the date: a
// huge "rows" on a small document writes no more rows than there are values.
TEST(Parsejson, RowsStopAfterTheLongestValueList) {
  struct Case {
    std::string rows;
    std::vector<std::string> expected;
  };
  // The row count is the smaller of "rows" and the longest list of values, here the two of y. A
  // "rows" of 5 or of a million million gives two rows, while 1 is below that limit and is kept.
  // The huge number would also fill the disk if it were followed.
  const Case cases[] = {
      {"5", {"Date,a,y", "d,1,7", "d,,8"}},
      {"1000000000000", {"Date,a,y", "d,1,7", "d,,8"}},
      {"1", {"Date,a,y", "d,1,7"}},
  };
  for (const auto& c : cases) {
    const std::string document = Document({{
        {"Independentvariable", "a", {"1"}, ""},
        {"Dependentvariable", "y", {"7", "8"}, c.rows},
    }});
    auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(document), "d");
    EXPECT_EQ(Lines(csv.text), c.expected) << c.rows;
  }
}

// A name given twice takes the values of its first object in both columns;
// values that are not strings keep their JSON text.
TEST(Parsejson, RepeatedNamesAndNonTextValues) {
  // The objects are built by hand because the values here are numbers, a boolean and null, and
  // "rows" is a number and not text.
  core::json::Json numbers;
  numbers["Independentvariable"] = "n";
  numbers["Values"] = core::json::Json::parse("[1.5, 2, true, null]");
  numbers["rows"] = 4;
  core::json::Json again;
  again["Independentvariable"] = "n";
  // These four values must not appear in the result. If the second column used its own object,
  // each row would end in x.
  again["Values"] = {"x", "x", "x", "x"};
  core::json::Json document;
  document["RowsAlignedData"] = core::json::Json::array();
  // TrainingData is a string that holds JSON text, so the inner array is turned into text first
  // and the whole document once more when it is passed on.
  document["RowsAlignedData"].push_back({{"TrainingData", core::json::Marshal(core::json::Json::array({numbers, again}))}});
  auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(core::json::Marshal(document)), "d");
  // Null is the exception among the values that are not strings: it becomes an empty cell, so the
  // fourth row has the date and two commas.
  EXPECT_EQ(Lines(csv.text), (std::vector<std::string>{"Date,n,n", "d,1.5,1.5", "d,2,2", "d,true,true", "d,,"}));
}

TEST(Parsejson, DocumentsWithoutVariables) {
  // The documents fail at different depths: no JSON at all, no RowsAlignedData, a wrong type for
  // it, an entry without TrainingData, and an empty list of variables. Each gives a header with
  // the date column alone and no error.
  for (const char* document : {"", "not json", "{}", "{\"RowsAlignedData\":5}", "{\"RowsAlignedData\":[{}]}",
                               "{\"RowsAlignedData\":[{\"TrainingData\":\"[]\"}]}"}) {
    auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(document), "d");
    EXPECT_EQ(csv.text, "Date\n") << document;
  }
  // Objects separated by white space, with the outer characters being anything.
  const std::string loose =
      R"({"RowsAlignedData":[{"TrainingData":"<{\"Dependentvariable\":\"y\",\"Values\":[\"1\"],\"rows\":\"1\"} {\"Independentvariable\":\"a\",\"Values\":[\"2\"]}>"}]})";
  // The angle brackets take the place of the array's square brackets, and a space stands where the
  // comma would be. Both objects are still found, and the "rows" of the first applies to the
  // second as well.
  auto csv = moraytraining::BuildTrainingCsv(moraytraining::ReadVariables(loose), "d");
  EXPECT_EQ(csv.text, "Date,y,a\nd,1,2\n");
}

// The file itself: today's date as MM/DD/YYYY, rw for all less the umask,
// ./tarndata created, an existing file truncated.
TEST(Parsejson, WritesTheCsvFileWithTodaysDate) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  fs::create_directories("models");
  // The old content is longer than the new one, so if the file were not truncated, a rest of it
  // would follow the new rows and change the number of lines.
  testsupport::WriteText("models/c1_topicid7.csv", std::string(500, 'x'));
  const std::string document = Document({{{"Independentvariable", "a", {"1", "2"}, "2"},
                                          {"Dependentvariable", "y", {"3", "4"}, "2"}}});
  const mode_t old_mask = umask(022);
  // The date is taken before and after the call, because midnight may pass in between; either of
  // the two is accepted in the rows.
  const std::string before = moraytest::TodayMMDDYYYY();
  moraytraining::ParsedJson parsed;
  std::string out = CaptureOutput([&] { parsed = moraytraining::parsejson(document, "c1", 7, "models"); });
  const std::string after = moraytest::TodayMMDDYYYY();
  umask(old_mask);
  ASSERT_TRUE(parsed.error.ok());
  EXPECT_EQ(parsed.csvfile, "models/c1_topicid7.csv");
  EXPECT_EQ(parsed.depvar, "y");
  auto lines = Lines(testsupport::ReadText(parsed.csvfile));
  // Fatal, because the lines are accessed by index below.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Date,a,y");
  for (size_t i = 1; i < 3; ++i) {
    const std::string date = lines[i].substr(0, lines[i].find(','));
    EXPECT_TRUE(date == before || date == after) << lines[i];
  }
  // A date in the form MM/DD/YYYY has ten characters, so the rest of the row starts with the comma
  // at index 10.
  EXPECT_EQ(lines[1].substr(10), ",1,3");
  EXPECT_EQ(fs::status(parsed.csvfile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(fs::is_directory("tarndata"));
  EXPECT_TRUE(fs::is_empty("tarndata"));
  EXPECT_FALSE(Contains(out, "ERROR"));
}

TEST(Parsejson, UnopenableFileIsReportedAndTheNameStillReturned) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  moraytraining::ParsedJson parsed;
  // The folder does not exist and parsejson does not make it, so the file cannot be opened. The
  // failure is printed, but error stays ok and the path is returned, which means that a caller
  // cannot conclude from them that the file exists.
  std::string out = CaptureOutput([&] { parsed = moraytraining::parsejson("{}", "c1", -999, "nofolder"); });
  EXPECT_TRUE(parsed.error.ok());
  EXPECT_EQ(parsed.csvfile, "nofolder/c1.csv");
  EXPECT_TRUE(Contains(out, "] ERROR [parsejson - open nofolder/c1.csv: no such file or directory]")) << out;
}

// The result JSON: the record without its closing brace, the members in
// order, BytesWritten counting the text up to "TrainingData_Partition".
TEST(ResultJson, MembersInOrderAndBytesWritten) {
  core::json::Json record;
  record["Algokey"] = "c1_json";
  record["Forecastaccuracy"] = 0.95;
  // The indented form spreads the record over several lines, so the appended members must also fit
  // onto a text whose closing brace stands on a line of its own.
  const std::string record_json = core::json::MarshalIndent(record);
  moraytraining::ResultMembers m;
  m.Topicid = 7;
  m.ConsumeridFrom = "c1";
  m.Producerid = "p<1>";
  m.ConsumingFrom = "/data/doc.txt";
  m.ProduceTo = "out";
  m.Companyname = "acme \"x\"";
  m.BrokerhostPort = "127.0.0.1:9092";
  m.Islogistic = 1;
  m.TARNHOST = "edge:8000";
  m.TARNMACHINENAME = "machine";
  m.Modelruns = 2;
  m.ModelSearchTuner = 80;
  m.TrainingData_Partition = 2;
  const std::string key = "ZEV-abc";
  const std::string text = moraytraining::BuildResultJson(record_json, m, key);

  // Compares the record up to its closing brace, to show that it is copied byte by byte and not
  // parsed and written again.
  EXPECT_EQ(text.substr(0, record_json.size() - 1), record_json.substr(0, record_json.size() - 1));
  EXPECT_EQ(moraytest::MemberOrder(text),
            (std::vector<std::string>{"Algokey", "Forecastaccuracy", "Topicid", "ConsumeridFrom", "Producerid",
                                      "ConsumingFrom", "ProduceTo", "Companyname", "BrokerhostPort", "Islogistic",
                                      "TARNHOST", "TARNMACHINENAME", "Modelruns", "ModelSearchTuner",
                                      "TrainingData_Partition", "BytesWritten", "kafkakey"}));
  auto parsed = core::json::Json::parse(text);
  EXPECT_EQ(parsed["Topicid"], 7);
  EXPECT_EQ(parsed["Producerid"], "p<1>");
  EXPECT_EQ(parsed["Companyname"], "acme \"x\"");
  EXPECT_EQ(parsed["TrainingData_Partition"], 2);
  EXPECT_EQ(parsed["kafkakey"], key);
  const size_t bytes_member = text.find(",\"BytesWritten\":");
  // The count is the index of the comma before the member, so it covers the text up to the end of
  // "TrainingData_Partition" and leaves out the member itself and kafkakey.
  EXPECT_EQ(parsed["BytesWritten"].get<size_t>(), bytes_member);
  EXPECT_EQ(text.substr(text.find(",\"TrainingData_Partition\"")),
            ",\"TrainingData_Partition\":2,\"BytesWritten\":" + std::to_string(bytes_member) +
                ",\"kafkakey\":\"ZEV-abc\"}");
  EXPECT_TRUE(Contains(text, "\"p\\u003c1\\u003e\""));
}

// The hand-over to the orchestrators: regression or classification, the
// request's values, the stream log of the settings, the deploy folder.
TEST(Moraystarttraining, HandsTheRequestToTheRightOrchestrator) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // The folder is made here because the log line that is checked at the end goes to
  // tarnlogs/tarnlogs.txt under the working directory.
  fs::create_directories("tarnlogs");  // made at start-up
  moraytraining::StartTraining args;
  args.depvar = "y";
  args.csvfile = "m/c1.csv";
  args.modelruns = 2;
  args.deploy = 1;
  args.topicid = 7;
  args.searchtuner = 0.8;
  args.stream.KAFKA_CONNECT_BOOTSTRAP_SERVERS = "k:1";
  args.stream.LOGSTREAMTOPIC = "log";
  args.stream.TARNHOST = "edge";
  args.stream.TARNPORT = 8123;
  args.stream.folder = "m/nested";
  args.stream.identifier = "id-1";
  args.stream.minforecast = "50";
  // Zero means regression and another value classification; 5 shows that the test is for non-zero
  // and not for exactly 1. The same args are used again, with just islogistic changed.
  for (int64_t islogistic : {0, 1, 5}) {
    moraytest::Stubs stubs;
    args.islogistic = islogistic;
    moraytraining::StartedTraining started;
    CaptureOutput([&] { started = moraytraining::moraystarttraining(args, stubs.orchestrators()); });
    ASSERT_TRUE(started.error.ok());
    auto used = islogistic ? stubs.classification : stubs.regression;
    auto unused = islogistic ? stubs.regression : stubs.classification;
    const std::vector<train::TrainingRequest> seen = used->requests();
    // Fatal, because the first element is accessed right after it.
    ASSERT_EQ(seen.size(), 1u) << islogistic;
    EXPECT_TRUE(unused->requests().empty());
    const train::TrainingRequest& q = seen[0];
    EXPECT_EQ(q.filename, "m/c1.csv");
    EXPECT_EQ(q.depvar, "y");
    EXPECT_EQ(q.modelruns, 2);
    EXPECT_EQ(q.deploy, 1);
    // The remote path and the credentials file are not set in args and must arrive empty.
    EXPECT_EQ(q.tarnremotepath, "");
    EXPECT_EQ(q.credsfile, "");
    EXPECT_EQ(q.searchtuner, 0.8);
    EXPECT_EQ(q.topicid, 7);
    // Some values change their names on the way: folder becomes modelsfolder, and minforecast
    // becomes minaccuracy and stays a text.
    EXPECT_EQ(q.modelsfolder, "m/nested");
    EXPECT_EQ(q.identifier, "id-1");
    EXPECT_EQ(q.minaccuracy, "50");
    // target gives a pointer only if the stored callable has exactly this type, and null
    // otherwise. This checks the kind of sink and also opens the way to its context.
    const auto* sink = q.streamlog.target<streamutils::StreamLogSink>();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->context.KAFKA_CONNECT_BOOTSTRAP_SERVERS, "k:1");
    EXPECT_EQ(sink->context.LOGSTREAMTOPIC, "log");
    EXPECT_EQ(sink->context.TARNHOST, "edge");
    EXPECT_EQ(sink->context.TARNPORT, 8123);
    EXPECT_EQ(started.model_file, "c1_json");
    EXPECT_EQ(started.record_json.substr(0, 1), "{");
  }
  // Neither m nor m/nested existed before, so the missing parent folders are made along with
  // deploy.
  EXPECT_TRUE(fs::is_directory("m/nested/deploy"));
  EXPECT_TRUE(Contains(testsupport::ReadText("tarnlogs/tarnlogs.txt"), "] INFO [MORAY initiated training]"));
}

TEST(Moraystarttraining, DeployFolderProblemIsOnlyReported) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // An ordinary file takes the name of the folder, so making a folder below it must fail. The
  // training goes on all the same, and the problem is printed as INFO.
  testsupport::WriteText("blocker", "a file where a folder should be");
  moraytraining::StartTraining args;
  args.deploy = 1;
  args.stream.folder = "blocker";
  moraytest::Stubs stubs;
  moraytraining::StartedTraining started;
  std::string out = CaptureOutput([&] { started = moraytraining::moraystarttraining(args, stubs.orchestrators()); });
  EXPECT_TRUE(started.error.ok());
  EXPECT_EQ(stubs.regression->requests().size(), 1u);
  EXPECT_TRUE(Contains(out, "] INFO [moraystarttraining mkdir blocker: not a directory]")) << out;
  // Only deploy 1 makes the folder.
  args.deploy = 2;
  // The same stubs are used again, which does no harm because their requests were counted before
  // this second call.
  args.stream.folder = "other";
  CaptureOutput([&] { started = moraytraining::moraystarttraining(args, stubs.orchestrators()); });
  EXPECT_FALSE(fs::exists("other"));
}

TEST(Moraystarttraining, FailedTrainingReturnsTheErrorAndNoRecord) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // The first member is the regression orchestrator and the second the one for classification. The
  // second may be null because the default arguments ask for regression, so it is not called.
  moraytraining::Orchestrators failing{
      [](const train::TrainingRequest&) {
        return train::TrainingOutcome{core::Error("No Model Found."), "ERROR No Model", "", ""};
      },
      nullptr};
  moraytraining::StartedTraining started;
  CaptureOutput([&] { started = moraytraining::moraystarttraining({}, failing); });
  // The error comes back with its message unchanged, and the empty record tells the caller that
  // there is nothing to build a result from.
  EXPECT_EQ(started.error.message(), "No Model Found.");
  EXPECT_EQ(started.record_json, "");
}

}  // namespace
