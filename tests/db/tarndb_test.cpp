/*
 * Checks the numbered operations of tarndb::Opendb against real database files in a temporary
 * folder, from storing and reading records to listing keys and refusing damaged files. The fixture
 * gives each test its own path, and the first call on it creates the file. Call fits operations
 * that must succeed, while tests of failures use Opendb directly to look at the error value. Log
 * lines go to standard output, so tests that check them capture it around the calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/json.h"
#include "db/tarndb.h"
#include "support/temp_dir.h"

namespace {

using core::json::Json;
using testing::HasSubstr;

// Advances by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Today's date in the local time zone, for comparison with the stored first date. The text takes
// ten characters and a terminating zero, which fit in the 16 bytes.
std::string LocalDate() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[16];
  strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

class TarnDbTest : public testing::Test {
 protected:
  // A failure is recorded without ending the test, and the caller goes on with an empty text. An
  // empty result alone therefore doesn't tell a missing value from an error; the expectation on
  // ok() does.
  std::string Call(const std::string& bucket, int op, const std::string& payload = "") {
    auto result = tarndb::Opendb(db_, bucket, op, payload);
    EXPECT_TRUE(result.ok()) << result.message();
    return result.value_or("");
  }

  // Builds a record of ten fields in which the key and the accuracy vary. The key goes into the
  // payload and is independent of the bucket, so a test can store the same payload under two
  // buckets. The characters <, & and > in DeployedTo make the escaping of the output visible.
  static std::string RecordPayload(const std::string& key, double accuracy) {
    Json record = Json::object();
    record["Algokey"] = key;
    record["Algo"] = "Symbolic Regression";
    record["DependentVariable"] = "y";
    record["Forecastaccuracy"] = accuracy;
    record["Filename"] = "data/" + key + ".csv";
    record["Fieldnames"] = "x1,x2";
    record["TestResultsFile"] = "models/" + key + "_predictions.csv";
    record["Deployed"] = 2;
    record["DeployedTo"] = "host <a&b>";
    record["Created"] = "2024-03-01 10:00:00";
    return core::json::Marshal(record);
  }

  testsupport::TempDir dir_;
  std::string db_ = dir_.File("tarn.db");
};

TEST_F(TarnDbTest, RecordRoundTripKeepsFieldsAndOrder) {
  Call("a_json", tarndb::kStoreRecord, RecordPayload("a_json", 87.53));
  std::string record = Call("a_json", tarndb::kReadRecord);
  EXPECT_EQ(record,
            "{\n"
            " \"Algokey\": \"a_json\",\n"
            " \"Algo\": \"Symbolic Regression\",\n"
            " \"DependentVariable\": \"y\",\n"
            " \"Forecastaccuracy\": 87.53,\n"
            " \"Filename\": \"data/a_json.csv\",\n"
            " \"Fieldnames\": \"x1,x2\",\n"
            " \"TestResultsFile\": \"models/a_json_predictions.csv\",\n"
            " \"Deployed\": 2,\n"
            " \"DeployedTo\": \"host \\u003ca\\u0026b\\u003e\",\n"
            " \"Created\": \"2024-03-01 10:00:00\"\n"
            "}");
}

TEST_F(TarnDbTest, AccuracyIsStoredInShortest32BitExponentForm) {
  // The stored text is visible through operation 30 when bucket and key share a name.
  struct Case { double accuracy; const char* stored; double read_back; };
  // The accuracy is rounded to a 32-bit float and written with the fewest digits that identify it.
  // 0.123456789 becomes 1.2345679E-01, so 0.12345679 comes back, while 87.53 survives as
  // 8.753E+01.
  const Case cases[] = {{87.53, "8.753E+01", 87.53}, {100, "1E+02", 100}, {-1, "-1E+00", -1},
                        {0.123456789, "1.2345679E-01", 0.12345679}};
  for (const auto& c : cases) {
    Call("Forecastaccuracy", tarndb::kStoreRecord, RecordPayload("k", c.accuracy));
    EXPECT_EQ(Call("Forecastaccuracy", tarndb::kReadNamedValue), c.stored);
    Json record = Json::parse(Call("Forecastaccuracy", tarndb::kReadRecord));
    EXPECT_DOUBLE_EQ(record["Forecastaccuracy"].get<double>(), c.read_back);
  }
}

TEST_F(TarnDbTest, WrongOrMissingMembersGiveEmptyTextOrZero) {
  // Every member here but Algo has the wrong type for its field. The fraction 1.5 in Deployed
  // reads back as 0, not cut to 1, and the absent Created becomes empty text.
  Call("k", tarndb::kStoreRecord, R"({"Algokey":5,"Forecastaccuracy":"high","Deployed":1.5,"Algo":"gp"})");
  Json record = Json::parse(Call("k", tarndb::kReadRecord));
  EXPECT_EQ(record["Algokey"], "");
  EXPECT_EQ(record["Algo"], "gp");
  EXPECT_EQ(record["Forecastaccuracy"], 0.0);
  EXPECT_EQ(record["Deployed"], 0);
  EXPECT_EQ(record["Created"], "");

  // A payload that is not an object stores the ten fields with empty values.
  Call("junk", tarndb::kStoreRecord, "not json");
  Json junk = Json::parse(Call("junk", tarndb::kReadRecord));
  EXPECT_EQ(junk.size(), 10u);
  EXPECT_EQ(junk["Algokey"], "");
}

TEST_F(TarnDbTest, StoringAgainOverwritesTheFields) {
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 50));
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 60.5));
  Json record = Json::parse(Call("k", tarndb::kReadRecord));
  EXPECT_EQ(record["Forecastaccuracy"], 60.5);
}

// The file's modification time, set back to a fixed past moment beforehand,
// tells whether a call wrote to it.
TEST_F(TarnDbTest, StoringAnUnchangedRecordLeavesTheFileUntouched) {
  // Seconds and nanoseconds are joined into one number, so a write within the same second would
  // still show.
  auto modified_ns = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(db_.c_str(), &info), 0);
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  };
  auto set_back = [&] {
    // The two entries are the access and the modification time; only the second is compared.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, db_.c_str(), past, 0), 0);
  };
  // 10^9 seconds are 10^18 nanoseconds, which fits in 64 signed bits (about 9.2 * 10^18). Widening
  // the first factor keeps the product from overflowing an int.
  const int64_t past_ns = int64_t{1000000000} * 1000000000;
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 50));
  const std::string stored = Call("k", tarndb::kReadRecord);

  // Set back after the reads above, so that whatever changes the time from here on is the repeated
  // store.
  set_back();
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 50));
  EXPECT_EQ(modified_ns(), past_ns) << "an unchanged record was written again";
  EXPECT_EQ(Call("k", tarndb::kReadRecord), stored);

  // One changed field is written; so is the same record under a new key.
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 60.5));
  EXPECT_NE(modified_ns(), past_ns);
  EXPECT_EQ(Json::parse(Call("k", tarndb::kReadRecord))["Forecastaccuracy"], 60.5);
  set_back();
  // The payload equals what bucket "k" holds, yet it must be written: a record counts as unchanged
  // only against its own bucket.
  Call("other", tarndb::kStoreRecord, RecordPayload("k", 60.5));
  EXPECT_NE(modified_ns(), past_ns);
  EXPECT_EQ(Json::parse(Call("other", tarndb::kReadRecord))["Forecastaccuracy"], 60.5);
}

TEST_F(TarnDbTest, OptimizerResultStaysOutOfTheRecord) {
  Call("k", tarndb::kStoreRecord, RecordPayload("k", 87.53));
  std::string before = Call("k", tarndb::kReadRecord);
  const std::string optimal = R"({"Optimal": [1, 2.5], "Prediction": 3})";
  // The optimizer result goes into the same bucket as the record but under the key "Optimal",
  // which reading the record does not return.
  Call("k", tarndb::kStoreOptimal, optimal);
  EXPECT_EQ(Call("k", tarndb::kReadRecord), before);
  EXPECT_THAT(before, testing::Not(HasSubstr("Optimal")));

  // The optimizer result also survives a later store of the record.
  Call("Optimal", tarndb::kStoreOptimal, optimal);
  Call("Optimal", tarndb::kStoreRecord, RecordPayload("Optimal", 1));
  EXPECT_EQ(Call("Optimal", tarndb::kReadNamedValue), optimal);
}

TEST_F(TarnDbTest, KeyListIsInByteOrderNumberedFromOne) {
  EXPECT_EQ(Call("", tarndb::kListKeys), R"({"TARNALGOKEYS":[]})");
  Call("b", tarndb::kStoreRecord, RecordPayload("b", 1));
  Call("FirstDate", tarndb::kStoreFirstDate);
  Call("a", tarndb::kStoreRecord, RecordPayload("a", 1));
  // "F" is 0x46 and "a" is 0x61, so FirstDate comes first although it was stored after "b". The
  // bucket name passed in has no effect on the list.
  EXPECT_EQ(Call("ignored", tarndb::kListKeys),
            R"({"TARNALGOKEYS":[{"key1":"FirstDate"},{"key2":"a"},{"key3":"b"}]})");
  // The new name sorts after "b" and gets number 4. Its < and quote must be escaped, or the list
  // would not be in the same JSON form as the records.
  Call("x<y\"", tarndb::kStoreOptimal, "{}");
  EXPECT_THAT(Call("", tarndb::kListKeys), HasSubstr(R"({"key4":"x\u003cy\""})"));
}

TEST_F(TarnDbTest, FirstDateOnNewFileIsEmptyThenToday) {
  testing::internal::CaptureStdout();
  // Reading creates the database file as well, which the mode check below relies on.
  std::string empty = Call("FirstDate", tarndb::kReadFirstDate);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(empty, "{\n \"Firstdate\": \"\"\n}");
  EXPECT_THAT(out, HasSubstr("] WARN [opendb tarndb no bucket]"));
  EXPECT_THAT(out, HasSubstr("] INFO [opendb tarndb]"));

  struct stat info {};
  ASSERT_EQ(stat(db_.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The date is taken before and after the store, so a run across midnight still passes with
  // either day.
  std::string before = LocalDate();
  Call("FirstDate", tarndb::kStoreFirstDate);
  std::string after = LocalDate();
  std::string date = Json::parse(Call("FirstDate", tarndb::kReadFirstDate))["Firstdate"];
  EXPECT_TRUE(date == before || date == after) << date;
}

TEST_F(TarnDbTest, MissingBucketGivesEmptyResults) {
  // Creates the database with one bucket, so that the reads below miss a bucket or key rather than
  // the whole file.
  Call("exists", tarndb::kStoreOptimal, "{}");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Call("never", tarndb::kReadRecord), "");
  EXPECT_EQ(Call("never", 7), "");  // unlisted numbers read the record
  EXPECT_EQ(Call("never", tarndb::kReadNamedValue), "");
  EXPECT_EQ(Call("exists", tarndb::kReadNamedValue), "");  // bucket without the key
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("] ERROR [opendb no bucket]"));
}

TEST_F(TarnDbTest, NamedValueReadsTheSettingStore) {
  // moray.db keeps each setting N under key N in bucket N.
  Call("CLOUD_USERNAME", tarndb::kStoreOptimal, "ignored");
  // The store put the text under the key "Optimal" in bucket CLOUD_USERNAME. The named-value read
  // looks for a key CLOUD_USERNAME there and finds none.
  EXPECT_EQ(Call("CLOUD_USERNAME", tarndb::kReadNamedValue), "");
  Call("Optimal", tarndb::kStoreOptimal, "user-1");
  EXPECT_EQ(Call("Optimal", tarndb::kReadNamedValue), "user-1");
}

TEST_F(TarnDbTest, InvalidBucketNamesFailWithoutStoring) {
  testing::internal::CaptureStdout();
  // A record that cannot be written is an error value, for the training to report.
  auto record = tarndb::Opendb(db_, "", tarndb::kStoreRecord, RecordPayload("x", 1));
  EXPECT_FALSE(record.ok());
  EXPECT_EQ(record.message(), "bucket name required");
  // Unlike the failed record above, a failed store of an optimizer result is logged but still
  // returns an ok result, which Call checks. The 600 bytes exceed LMDB's default key limit of 511.
  Call(std::string(600, 'k'), tarndb::kStoreOptimal, "{}");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("] ERROR [opendb tarndb - bucket name required]"));
  // LMDB refuses names longer than its key limit.
  EXPECT_EQ(Count(out, "] ERROR [opendb tarndb - "), 2u);
  // Neither failed store may leave a bucket behind.
  EXPECT_EQ(Call("", tarndb::kListKeys), R"({"TARNALGOKEYS":[]})");
}

TEST_F(TarnDbTest, FilesThatAreNotDatabasesGiveAnErrorValue) {
  struct Case { const char* name; std::string content; };
  // The samples differ in length: a line of text, 8192 bytes of filler that could hold whole
  // pages, and 10 bytes that are too few for a page header.
  const Case cases[] = {{"text", "this is not a database\n"},
                        {"page", std::string(8192, '\x5a')},
                        {"short", std::string(10, '\0')}};
  for (const auto& c : cases) {
    std::string path = dir_.File(std::string(c.name) + ".db");
    testsupport::WriteText(path, c.content);
    // Both reading and storing operations are tried, since a store must refuse the file as well
    // and not start a new database over it.
    for (int op : {tarndb::kReadRecord, tarndb::kStoreRecord, tarndb::kListKeys, tarndb::kReadFirstDate}) {
      testing::internal::CaptureStdout();
      auto result = tarndb::Opendb(path, "k", op, RecordPayload("k", 1));
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_FALSE(result.ok()) << c.name << " op " << op;
      EXPECT_THAT(result.message(), HasSubstr(path)) << c.name;
      EXPECT_THAT(out, HasSubstr("] ERROR [opendb tarndb - open " + path)) << c.name;
    }
    EXPECT_EQ(testsupport::ReadText(path), c.content) << c.name;  // left untouched
  }
}

// A file cut short fails every operation before it is read (a read past its
// end would fault) and stays as it is; one emptied while in use is started
// anew with an ERROR line, since its records are gone.
TEST_F(TarnDbTest, CutAndEmptiedFilesAreReported) {
  // Enough records to make the file grow, so that half of it falls short of the size its metadata
  // names.
  for (int i = 0; i < 40; ++i) Call("key" + std::to_string(i) + "_json", tarndb::kStoreRecord, RecordPayload("k", 1));
  const auto size = std::filesystem::file_size(db_);
  std::filesystem::resize_file(db_, size / 2);
  const std::string cut = testsupport::ReadText(db_);
  for (int op : {tarndb::kReadRecord, tarndb::kStoreRecord, tarndb::kListKeys, tarndb::kReadFirstDate}) {
    testing::internal::CaptureStdout();
    auto result = tarndb::Opendb(db_, "key1_json", op, RecordPayload("k", 1));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result.ok()) << op;
    // The expected text uses the full size from before the cut, so the metadata must name exactly
    // the length the file had.
    EXPECT_EQ(result.message(), "open " + db_ + ": the database file is damaged: it holds " + std::to_string(size / 2) +
                                    " bytes where its metadata names " + std::to_string(size) +
                                    "; restore it from a copy, or remove it to start an empty database");
    EXPECT_THAT(out, HasSubstr("] ERROR [opendb tarndb - " + result.message() + "]"));
  }
  EXPECT_EQ(testsupport::ReadText(db_), cut);

  // The file now has no bytes at all, which is treated differently from a cut one: the list
  // succeeds and is empty, and the loss is visible in the log alone.
  std::filesystem::resize_file(db_, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Call("", tarndb::kListKeys), R"({"TARNALGOKEYS":[]})");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("] ERROR [opendb tarndb - " + db_ +
                             " was emptied: a new database is started in it, and the records it held are lost]"));
  // The loss is reported once; the next call finds the newly started database and logs no error.
  testing::internal::CaptureStdout();
  Call("", tarndb::kListKeys);
  EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "ERROR"), 0u);
}

TEST_F(TarnDbTest, UnopenablePathGivesAnErrorValue) {
  // The parent folders don't exist either, and opening must not create them.
  auto result = tarndb::Opendb(dir_.File("missing/dir/tarn.db"), "k", tarndb::kReadRecord, "");
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.message(), HasSubstr("no such file or directory"));
  auto directory = tarndb::Opendb(dir_.path().string(), "k", tarndb::kListKeys, "");
  EXPECT_FALSE(directory.ok());
}

}  // namespace
