// The core's guards for outside text: how deep a JSON text nests, how a
// console line quotes a value from a file, which files are read and how much
// of them, and the data root paths must lie in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/console.h"
#include "core/data_root.h"
#include "core/files.h"
#include "core/json_depth.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(NestsWithin, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"", 0, true},
      {"1", 0, true},
      {"[]", 0, false},
      {"[[]]", 2, true},
      {"[[[]]]", 2, false},
      {"{\"a\":[{}]}", 3, true},
      {"{\"a\":[{}]}", 2, false},
      {"[[],[],[]]", 2, true},  // siblings do not add up
      {"[\"[[[[\"]", 1, true},   // brackets in a string
      {"[\"\\\"[[[\"]", 1, true},  // after an escaped quote the string goes on
      {"[\"a\\\\\"[[]]", 1, false},  // an escaped backslash ends before the quote
      {"[[[", 2, false},  // unclosed texts count what they open
      {"]]]][[", 2, true},  // closers beyond the opened do not go below zero
      {"[\"unclosed [[[", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(core::json::NestsWithin(c.text, c.limit), c.within);
  }
  EXPECT_TRUE(core::json::NestsWithin(std::string(core::json::kMaxNestingDepth, '[')));
  EXPECT_FALSE(core::json::NestsWithin(std::string(core::json::kMaxNestingDepth + 1, '[')));
}

TEST(Excerpt, QuotesShortValuesWholeAndCutsLongOnes) {
  EXPECT_EQ(console::Excerpt("price"), "price");
  EXPECT_EQ(console::Excerpt(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(console::Excerpt(std::string(65, 'a')), std::string(64, 'a') + "...");
  // "é" takes two bytes: the cut never splits it.
  EXPECT_EQ(console::Excerpt(std::string(63, 'a') + "\xC3\xA9" + "b"), std::string(63, 'a') + "...");
  EXPECT_EQ(console::Excerpt("MODELPASSPHRASE=secret"), console::kWithheld);
  EXPECT_EQ(console::Excerpt(std::string(100, 'a') + "="), console::kWithheld);
}

TEST(ReadFileAtMost, ReadsRegularFilesUpToTheBound) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("four.txt"), "abcd");
  EXPECT_EQ(*core::ReadFileAtMost(dir.File("four.txt"), 4), "abcd");
  EXPECT_EQ(core::ReadFileAtMost(dir.File("four.txt"), 3).message(),
            "read " + dir.File("four.txt") + ": more than 3 bytes");
  // Files whose size the system does not tell are bounded while they are read.
  auto status = core::ReadFileAtMost("/proc/self/status", 8);
  EXPECT_EQ(status.message(), "read /proc/self/status: more than 8 bytes");
  EXPECT_TRUE(core::ReadFileAtMost("/proc/self/status", 1 << 20).ok());

  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(core::ReadFile(path).message(), "open " + path + ": not a regular file");
  }
  // A folder and a missing file keep the system's own reasons.
  EXPECT_EQ(core::ReadFile(dir.path().string()).message().rfind("read " + dir.path().string() + ": ", 0), 0u);
  EXPECT_EQ(core::ReadFile(dir.File("missing")).message().rfind("open " + dir.File("missing") + ": ", 0), 0u);
}

TEST(DataRoot, UnsetLetsEveryPathThroughAndSetKeepsThemInside) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "root/sub");
  fs::create_symlink(dir.path(), dir.path() / "root/up");
  const std::string root = dir.File("root");
  ASSERT_TRUE(core::SetDataRoot("").ok());
  EXPECT_FALSE(core::DataRootSet());
  EXPECT_TRUE(core::CheckInsideDataRoot("csvfile", "/etc/passwd").ok());

  ASSERT_TRUE(core::SetDataRoot(root + "/").ok());
  EXPECT_TRUE(core::DataRootSet());
  for (const std::string& inside : {root, root + "/a.csv", root + "/sub/../sub/new/x.csv", root + "/sub/"}) {
    SCOPED_TRACE(inside);
    EXPECT_TRUE(core::CheckInsideDataRoot("csvfile", inside).ok());
  }
  for (const std::string& outside : {dir.File("a.csv"), root + "/../a.csv", root + "/up/a.csv", root + "x/a.csv",
                                     std::string("/")}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(core::CheckInsideDataRoot("csvfile", outside).message(),
              "csvfile " + outside + " is outside TARNDATAROOT " + root + "/");
  }

  // A root that is no folder refuses every path.
  EXPECT_FALSE(core::SetDataRoot(dir.File("missing")).ok());
  EXPECT_FALSE(core::CheckInsideDataRoot("csvfile", dir.File("missing/a.csv")).ok());
  ASSERT_TRUE(core::SetDataRoot("").ok());
}

}  // namespace
