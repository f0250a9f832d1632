// The target statistics beside a model are replaced, never rewritten in
// place: a reader (or a crash) in the middle of a training sees the earlier
// value or the new one, never an empty or partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "train/target_stats.h"

namespace {

TEST(TargetStatisticsFiles, AreReplacedNotOverwrittenInPlace) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  const core::LogSink no_stream_log;
  const std::vector<double> first = {10, 20, 30};
  ASSERT_EQ(train::StoreYMean(first, "plant_json", no_stream_log, -999, folder), 20);
  ASSERT_NE(train::StoreYStd(first, "plant_json", no_stream_log, -999, folder), -999);

  // A second name for the stored files stands for a reader that opened them
  // before the next training stored its values.
  for (const char* suffix : {"_.ymean", "_.ystd"}) {
    std::filesystem::create_hard_link(dir.File(std::string("plant_json") + suffix),
                                      dir.File(std::string("earlier") + suffix));
  }
  const std::string earlier_std = testsupport::ReadText(dir.File("earlier_.ystd"));
  const std::vector<double> second = {1, 2, 3, 4};
  ASSERT_EQ(train::StoreYMean(second, "plant_json", no_stream_log, -999, folder), 2.5);
  ASSERT_NE(train::StoreYStd(second, "plant_json", no_stream_log, -999, folder), -999);

  EXPECT_EQ(testsupport::ReadText(dir.File("plant_json_.ymean")), "2.500");
  EXPECT_EQ(testsupport::ReadText(dir.File("earlier_.ymean")), "20.000");
  EXPECT_NE(testsupport::ReadText(dir.File("plant_json_.ystd")), earlier_std);
  EXPECT_EQ(testsupport::ReadText(dir.File("earlier_.ystd")), earlier_std);
  // No temporary is left beside them.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 4);
}

}  // namespace
