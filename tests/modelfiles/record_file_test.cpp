/*
 * Checks how a record is read when a pending copy (.infow) may lie beside the current one (.info).
 * A read first promotes the pending file over the current one and then returns the text, so the
 * tests look at both the returned text and the files left behind. Further cases cover many readers
 * promoting at once, a key without a record, and keys that would lead out of the models folder.
 */
#include "modelfiles/record_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/folder_snapshot.h"
#include "support/temp_dir.h"

namespace {

using modelfiles::ReadRecordFile;
namespace fs = std::filesystem;

class RecordFileTest : public testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File("models/" + name); }
  testsupport::TempDir dir_;
  // Must stay declared after dir_: members are initialised in declaration order, and this one
  // calls dir_.
  std::string models_ = dir_.File("models");
};

TEST_F(RecordFileTest, PendingRecordReplacesTheCurrentOne) {
  testsupport::WriteText(File("sales_json_.info"), "{\"Algo\":\"old\"}");
  testsupport::WriteText(File("sales_json_.infow"), "{\"Algo\":\"new\"}");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "{\"Algo\":\"new\"}");
  // The promotion has to reach the disk; returning the pending text alone would not be enough.
  EXPECT_EQ(testsupport::ReadText(File("sales_json_.info")), "{\"Algo\":\"new\"}");
  EXPECT_FALSE(fs::exists(File("sales_json_.infow")));
}

TEST_F(RecordFileTest, PendingRecordAloneIsPromoted) {
  testsupport::WriteText(File("sales_json_.infow"), "pending");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "pending");
  EXPECT_FALSE(fs::exists(File("sales_json_.infow")));
}

TEST_F(RecordFileTest, CurrentRecordIsReadAsItIs) {
  testsupport::WriteText(File("sales_json_.info"), "current");
  // A pending file of another key must be neither promoted nor removed by this read.
  testsupport::WriteText(File("other_json_.infow"), "someone else's");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "current");
  EXPECT_TRUE(fs::exists(File("other_json_.infow")));
}

TEST_F(RecordFileTest, PendingRecordReplacesAnEmptyFolderInTheWay) {
  // On POSIX systems a rename cannot put a file over a folder, so promotion has to clear the empty
  // folder first.
  fs::create_directories(File("sales_json_.info"));
  testsupport::WriteText(File("sales_json_.infow"), "pending");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "pending");
}

// Readers that promote at the same moment: one rename wins, the others find the
// pending file gone and must leave the promoted record in place.
TEST_F(RecordFileTest, ConcurrentReadersNeverLoseTheRecord) {
  constexpr int kReaders = 16;
  constexpr int kRounds = 40;
  for (bool folder_in_the_way : {false, true}) {
    for (int round = 0; round < kRounds; ++round) {
      // The round before has used up the pending file, so each round builds its starting state
      // afresh.
      fs::remove_all(models_);
      if (folder_in_the_way) {
        fs::create_directories(File("sales_json_.info"));
      } else {
        testsupport::WriteText(File("sales_json_.info"), "old");
      }
      testsupport::WriteText(File("sales_json_.infow"), "new");
      // Holds the threads until all 16 have arrived, so that their promotions overlap as much as
      // possible.
      std::barrier start(kReaders);
      std::vector<std::string> seen(kReaders);
      std::vector<std::thread> readers;
      for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
          start.arrive_and_wait();
          core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
          // Each thread writes its own element, so no lock is needed; an error becomes text that
          // the comparison with "new" will show.
          seen[i] = record.ok() ? *record : "error: " + record.message();
        });
      }
      // All threads are joined before the assertions, which read what they wrote and may return
      // from the test early.
      for (std::thread& reader : readers) reader.join();
      for (int i = 0; i < kReaders; ++i)
        ASSERT_EQ(seen[i], "new") << "reader " << i << ", round " << round << ", folder " << folder_in_the_way;
      ASSERT_FALSE(fs::exists(File("sales_json_.infow")));
    }
  }
}

TEST_F(RecordFileTest, UnknownKeyIsAnError) {
  // The folder exists, so what is missing here is the record and not the folder.
  fs::create_directories(models_);
  core::Result<std::string> record = ReadRecordFile(models_, "nothing_json");
  ASSERT_FALSE(record.ok());
  EXPECT_THAT(record.message(), testing::HasSubstr("no such file or directory"));
}

TEST_F(RecordFileTest, KeysThatLeaveTheFolderTouchNoFile) {
  // Records beside the models folder that a path trick could reach.
  testsupport::WriteText(dir_.File("x_json_.info"), "outside");
  testsupport::WriteText(dir_.File("x_json_.infow"), "outside pending");
  fs::create_directories(models_);
  // Taken once the setup is complete, so any difference at the end comes from the calls in the
  // loop.
  const auto before = testsupport::FolderSnapshot(dir_.path());
  for (const char* key : {"../x_json", "..\\x_json", "sub/../../x_json", ".."}) {
    core::Result<std::string> record = ReadRecordFile(models_, key);
    EXPECT_FALSE(record.ok()) << key;
    // Promotion is also called directly, without the read in front of it; the comparisons after
    // the loop show that it changed nothing.
    modelfiles::PromoteRecordFile(models_, key);
  }
  EXPECT_EQ(testsupport::ReadText(dir_.File("x_json_.info")), "outside");
  EXPECT_EQ(testsupport::ReadText(dir_.File("x_json_.infow")), "outside pending");
  EXPECT_EQ(testsupport::FolderSnapshot(dir_.path()), before);
}

}  // namespace
