#include "modelfiles/folder_watch.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/vfs.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using modelfiles::FolderWatch;

// Whether the test's temporary folders are on a file system whose notices the
// watch trusts; elsewhere the trusted cases cannot be shown.
bool TempFolderIsLocal(const std::string& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC ||
         type == TMPFS_MAGIC || type == F2FS_SUPER_MAGIC;
}

class FolderWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TempFolderIsLocal(dir_.path().string()))
      GTEST_SKIP() << "temporary folders not on a local file system";
    ASSERT_TRUE(watch_.working());
    fs::create_directories(dir_.File("models/sub"));
    fs::create_directory_symlink(dir_.File("models"), dir_.File("linked"));
  }

  testsupport::TempDir dir_;
  FolderWatch watch_;
};

TEST_F(FolderWatchTest, OnlyFoldersWhoseEveryChangeHasANoticeAreTrusted) {
  struct Case {
    std::string path;
    bool trusted;
  };
  const Case cases[] = {
      {dir_.File("models/model"), true},
      {dir_.File("models/sub/model"), true},
      {dir_.File("models//./model"), true},
      {dir_.File("linked/model"), false},  // through a symbolic link
      {dir_.File("models/../models/model"), false},
      {dir_.File("absent/model"), false},
      {"/proc/1/status", false},  // a file system of its own kind
  };
  for (const Case& c : cases) {
    EXPECT_EQ(watch_.Stamp(c.path) != 0, c.trusted) << c.path;
  }
  // Relative paths go from the working folder.
  testsupport::ScopedCwd cwd(dir_.path());
  EXPECT_NE(watch_.Stamp("models/model"), 0u);
  EXPECT_NE(watch_.Stamp("./models/model"), 0u);
  EXPECT_EQ(watch_.Stamp("linked/model"), 0u);
}

// The stamp moves with every change that concerns the folder or the path to
// it, and with nothing else.
TEST_F(FolderWatchTest, TheStampMovesWithChangesOnThePathOnly) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a file created in the folder", [&] { testsupport::WriteText(dir_.File("models/sub/new"), "x"); },
       true},
      {"a file created beside a folder above",
       [&] { testsupport::WriteText(dir_.File("models/beside"), "x"); }, false},
      {"a folder above made unreadable", [&] { fs::permissions(dir_.File("models"), fs::perms::owner_all); },
       true},
      {"a file created beside the top of the test's folder",
       [&] { testsupport::WriteText(dir_.path().string() + ".beside", "x"); }, false},
  };
  const std::string path = dir_.File("models/sub/model");
  for (const Case& c : cases) {
    const uint64_t before = watch_.Stamp(path);
    ASSERT_NE(before, 0u);
    c.change();
    EXPECT_EQ(watch_.Stamp(path) != before, c.moves) << c.what;
  }
  fs::remove(dir_.path().string() + ".beside");
}

// Within a scope the notices are looked at once: a change after the scope
// began shows in the stamps after it.
TEST_F(FolderWatchTest, AScopeLooksAtTheNoticesOnce) {
  const std::string path = dir_.File("models/model");
  const uint64_t before = watch_.Stamp(path);
  {
    const modelfiles::NoticeScope scope(watch_);
    testsupport::WriteText(dir_.File("models/other"), "x");
    EXPECT_EQ(watch_.Stamp(path), before);
  }
  EXPECT_NE(watch_.Stamp(path), before);
}

// A look at the queue made by the poll that waited for a request stands in
// for the look of the request's next scope, and for that one only.
TEST_F(FolderWatchTest, APolledLookStandsInForTheNextScopesLook) {
  const std::string path = dir_.File("models/model");
  // A notice queued before the poll: the poll finds the queue readable, and
  // the look takes it in.
  uint64_t before = watch_.Stamp(path);
  testsupport::WriteText(dir_.File("models/a"), "x");
  pollfd queue{watch_.QueueToPoll(), POLLIN, 0};
  ASSERT_EQ(::poll(&queue, 1, 1000), 1);
  {
    const modelfiles::PolledLook look(watch_, (queue.revents & POLLIN) != 0);
    const modelfiles::NoticeScope scope(watch_);
    EXPECT_NE(watch_.Stamp(path), before);
  }
  // A change after a poll that found the queue empty belongs after the
  // request: its scope does not see it, the next scope looks again.
  before = watch_.Stamp(path);
  ASSERT_EQ(::poll(&queue, 1, 0), 0);
  {
    const modelfiles::PolledLook look(watch_, false);
    testsupport::WriteText(dir_.File("models/b"), "x");
    {
      const modelfiles::NoticeScope scope(watch_);
      EXPECT_EQ(watch_.Stamp(path), before);
    }
    const modelfiles::NoticeScope scope(watch_);
    EXPECT_NE(watch_.Stamp(path), before);
  }
}

// An examined file is watched itself: a write through another link moves the
// stamp; a symbolic link cannot be trusted.
TEST_F(FolderWatchTest, ExaminedFilesAreWatchedThemselves) {
  const std::string path = dir_.File("models/model");
  testsupport::WriteText(path, "alpha");
  uint64_t stamp = watch_.Stamp(path);
  auto version = watch_.Examine(path, &stamp);
  ASSERT_TRUE(version.has_value());
  EXPECT_NE(stamp, 0u);
  EXPECT_EQ(version->size, 5);
  fs::create_hard_link(path, dir_.File("hard"));
  const uint64_t linked = watch_.Stamp(path);
  testsupport::WriteText(dir_.File("hard"), "omega");
  EXPECT_NE(watch_.Stamp(path), linked);

  fs::create_symlink(path, dir_.File("models/link"));
  uint64_t link_stamp = watch_.Stamp(dir_.File("models/link"));
  ASSERT_NE(link_stamp, 0u);
  version = watch_.Examine(dir_.File("models/link"), &link_stamp);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(link_stamp, 0u);
  EXPECT_EQ(version->size, 5);  // the target's

  uint64_t missing_stamp = watch_.Stamp(dir_.File("models/missing"));
  EXPECT_FALSE(watch_.Examine(dir_.File("models/missing"), &missing_stamp).has_value());
}

// Mounting over a folder changes what its paths name without any notice in
// the folders: the mount table's thread moves the stamp on (it runs as the
// kernel wakes it, so the test waits for it).
TEST_F(FolderWatchTest, MountingOverAFolderMovesTheStamp) {
  const std::string folder = dir_.File("models/sub");
  const std::string path = folder + "/model";
  const uint64_t before = watch_.Stamp(path);
  ASSERT_NE(before, 0u);
  if (::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "may not mount here";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint64_t after = watch_.Stamp(path);
  while (after == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    after = watch_.Stamp(path);
  }
  ::umount2(folder.c_str(), MNT_DETACH);
  EXPECT_NE(after, before);
}

}  // namespace
