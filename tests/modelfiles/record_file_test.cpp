#include "modelfiles/record_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/folder_snapshot.h"
#include "support/temp_dir.h"

namespace {

using modelfiles::ReadRecordFile;
namespace fs = std::filesystem;

class RecordFileTest : public testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File("models/" + name); }
  testsupport::TempDir dir_;
  std::string models_ = dir_.File("models");
};

TEST_F(RecordFileTest, PendingRecordReplacesTheCurrentOne) {
  testsupport::WriteText(File("sales_json_.info"), "{\"Algo\":\"old\"}");
  testsupport::WriteText(File("sales_json_.infow"), "{\"Algo\":\"new\"}");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "{\"Algo\":\"new\"}");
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
  testsupport::WriteText(File("other_json_.infow"), "someone else's");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "current");
  EXPECT_TRUE(fs::exists(File("other_json_.infow")));
}

TEST_F(RecordFileTest, PendingRecordReplacesAnEmptyFolderInTheWay) {
  fs::create_directories(File("sales_json_.info"));
  testsupport::WriteText(File("sales_json_.infow"), "pending");
  core::Result<std::string> record = ReadRecordFile(models_, "sales_json");
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(*record, "pending");
}

TEST_F(RecordFileTest, UnknownKeyIsAnError) {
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
  const auto before = testsupport::FolderSnapshot(dir_.path());
  for (const char* key : {"../x_json", "..\\x_json", "sub/../../x_json", ".."}) {
    core::Result<std::string> record = ReadRecordFile(models_, key);
    EXPECT_FALSE(record.ok()) << key;
    modelfiles::PromoteRecordFile(models_, key);
  }
  EXPECT_EQ(testsupport::ReadText(dir_.File("x_json_.info")), "outside");
  EXPECT_EQ(testsupport::ReadText(dir_.File("x_json_.infow")), "outside pending");
  EXPECT_EQ(testsupport::FolderSnapshot(dir_.path()), before);
}

}  // namespace
