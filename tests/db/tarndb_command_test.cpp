// The operators' tarndb command, run as a program: what it stores is what the
// stream endpoints read through the database's named-value operation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "db/tarndb.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

struct CommandRun {
  // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so no
  // expected exit status matches by accident.
  int status = -1;
  std::string out;
  std::string err;
};

class TarndbCommandTest : public testing::Test {
 protected:
  // Runs `tarndb <db> words`, with `input` on standard input.
  CommandRun Command(const std::string& words, const std::string& input = "") {
    // Written on each run, even when empty, so that the program reads end of file instead of
    // waiting on the terminal or seeing the input of an earlier run.
    WriteText(dir_.File("in.txt"), input);
    // The shell splits the unquoted words into arguments, so "set a b" arrives as three. Words
    // with shell characters such as quotes or ">" would change the command line.
    std::string line = std::string(TARNDB_COMMAND) + " " + db_ + " " + words + " < " + dir_.File("in.txt") +
                       " > " + dir_.File("out.txt") + " 2> " + dir_.File("err.txt");
    int raw = std::system(line.c_str());
    CommandRun run;
    // std::system returns a wait status, not the exit code, which has to be extracted first.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(dir_.File("out.txt"));
    run.err = ReadText(dir_.File("err.txt"));
    return run;
  }

  TempDir dir_;
  // Needs dir_ to be constructed already, so it must stay declared after it.
  std::string db_ = dir_.File("moray.db");
};

TEST_F(TarndbCommandTest, SetValuesAreReadByTheStreamSettingsOperation) {
  EXPECT_EQ(Command("set CLOUD_USERNAME edge-user").status, 0);
  // From standard input, so the password stays out of the process list.
  EXPECT_EQ(Command("set CLOUD_PASSWORD", "s3cret:with spaces\n").status, 0);
  // Reads in this process what the program stored. The line break that ended the password on
  // standard input is not part of the value.
  EXPECT_EQ(*tarndb::Opendb(db_, "CLOUD_USERNAME", tarndb::kReadNamedValue, ""), "edge-user");
  EXPECT_EQ(*tarndb::Opendb(db_, "CLOUD_PASSWORD", tarndb::kReadNamedValue, ""), "s3cret:with spaces");

  CommandRun got = Command("get CLOUD_USERNAME");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "edge-user\n");
  EXPECT_EQ(Command("set CLOUD_USERNAME other").status, 0);
  EXPECT_EQ(Command("get CLOUD_USERNAME").out, "other\n");
  // Names come in byte order, not in the order of storing: the username was set first but is
  // listed second.
  EXPECT_EQ(Command("list").out, "CLOUD_PASSWORD\nCLOUD_USERNAME\n");
}

TEST_F(TarndbCommandTest, ListsTheBucketsOfAModelDatabase) {
  ASSERT_TRUE(tarndb::Opendb(db_, "sales_json", tarndb::kStoreRecord, R"({"Algokey":"sales_json"})").ok());
  ASSERT_TRUE(tarndb::Opendb(db_, "FirstDate", tarndb::kStoreFirstDate, "").ok());
  CommandRun listed = Command("list");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "FirstDate\nsales_json\n");
}

TEST_F(TarndbCommandTest, FailuresAndWrongUsage) {
  CommandRun missing = Command("get SSL_CLIENT_CERT_FILE");
  // Status 1 means that the operation failed; wrong usage ends with 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no value named SSL_CLIENT_CERT_FILE"), std::string::npos) << missing.err;

  WriteText(db_, "this is not a database file, only text that is long enough to be looked at");
  CommandRun broken = Command("list");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("tarndb: "), std::string::npos);
  EXPECT_EQ(ReadText(db_), "this is not a database file, only text that is long enough to be looked at");

  // A file cut short is reported, not mapped (reading past its end would
  // fault), and left as it is.
  std::remove(db_.c_str());
  // 64 values of 900 bytes are 57600 bytes of data, so cutting the file in half removes pages that
  // its metadata still counts.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Command("set key" + std::to_string(i) + " " + std::string(900, 'v')).status, 0);
  std::filesystem::resize_file(db_, std::filesystem::file_size(db_) / 2);
  const std::string cut = ReadText(db_);
  CommandRun damaged = Command("list");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_NE(damaged.err.find("tarndb: open " + db_ + ": the database file is damaged: it holds "), std::string::npos)
      << damaged.err;
  EXPECT_EQ(ReadText(db_), cut);

  // The cut file is still in place, yet these end with 2 and not with the 1 of a failed open. "get
  // a b" has one word too many, the others too few or an unknown one.
  for (const char* words : {"", "frobnicate", "get", "set", "get a b"}) {
    SCOPED_TRACE(words);
    CommandRun wrong = Command(words);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("usage: tarndb FILE list"), std::string::npos);
  }
}

}  // namespace
