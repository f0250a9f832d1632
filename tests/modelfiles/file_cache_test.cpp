#include "modelfiles/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"

namespace {

using modelfiles::CacheLimits;
using modelfiles::FileCache;
namespace fs = std::filesystem;

constexpr int64_t kHourNs = int64_t{3600} * 1000000000;

// Files kept at once (no settling time), unless a test asks otherwise.
CacheLimits Immediate(size_t entries = 64, size_t bytes = size_t{1} << 20) {
  return CacheLimits{entries, bytes, /*settled_ns=*/0};
}

class FileCacheTest : public testing::Test {
 protected:
  // The file's text through cache; every read of the file itself is counted.
  core::Result<std::shared_ptr<const std::string>> Read(FileCache& cache, const std::string& path,
                                                        const std::string& passphrase = "secret") {
    return modelfiles::ReadThrough<std::string>(cache, path, passphrase, [this, &path] {
      ++reads_;
      return core::ReadFile(path);
    });
  }
  std::string Text(FileCache& cache, const std::string& path, const std::string& passphrase = "secret") {
    auto read = Read(cache, path, passphrase);
    return read.ok() ? **read : "error: " + read.message();
  }
  int TakeReads() { return std::exchange(reads_, 0); }

  // Sets the modification time to the given second of 2021, so that versions
  // differ (or agree) however coarse the file system's clock is.
  static void Date(const std::string& path, int second) {
    const timespec times[2] = {{1609459200 + second, 0}, {1609459200 + second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  testsupport::TempDir dir_;
  const std::string path_ = dir_.File("model");
  int reads_ = 0;
};

TEST_F(FileCacheTest, AFileIsReadOnceWhileItStaysAsRead) {
  FileCache cache(Immediate());
  testsupport::WriteText(path_, "alpha");
  auto first = Read(cache, path_);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(**first, "alpha");
  EXPECT_EQ(TakeReads(), 1);
  auto second = Read(cache, path_);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(TakeReads(), 0);
  EXPECT_EQ(cache.entries(), 1u);
}

// Every way a file can differ from the one read: each is read afresh, and the
// new version is then kept in its turn.
TEST_F(FileCacheTest, AChangedFileIsReadAfresh) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::string passphrase;
    std::string expected;
  };
  const Case cases[] = {
      {"rewritten in place at the same size", [](const std::string& p) {
         testsupport::WriteText(p, "gamma");
         Date(p, 2);
       }, "secret", "gamma"},
      {"replaced by renaming a file of the same size and time over it", [](const std::string& p) {
         testsupport::WriteText(p + ".new", "delta");
         Date(p + ".new", 1);
         fs::rename(p + ".new", p);
       }, "secret", "delta"},
      {"grown, its time set back", [](const std::string& p) {
         testsupport::WriteText(p, "alpha and more");
         Date(p, 1);
       }, "secret", "alpha and more"},
      {"asked under another passphrase", [](const std::string&) {}, "other", "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileCache cache(Immediate());
    testsupport::WriteText(path_, "alpha");
    Date(path_, 1);
    ASSERT_EQ(Text(cache, path_), "alpha");
    ASSERT_EQ(Text(cache, path_), "alpha");
    ASSERT_EQ(TakeReads(), 1);
    c.change(path_);
    EXPECT_EQ(Text(cache, path_, c.passphrase), c.expected);
    EXPECT_EQ(TakeReads(), 1);
    EXPECT_EQ(Text(cache, path_, c.passphrase), c.expected);
    EXPECT_EQ(TakeReads(), 0);
  }
}

TEST_F(FileCacheTest, ARemovedFileIsNeverServedAndItsErrorIsReadEveryTime) {
  FileCache cache(Immediate());
  testsupport::WriteText(path_, "alpha");
  ASSERT_EQ(Text(cache, path_), "alpha");
  ASSERT_EQ(TakeReads(), 1);
  fs::remove(path_);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Read(cache, path_).ok());
    EXPECT_EQ(TakeReads(), 1);
  }
  // A file that fails to read once is not remembered as failing.
  testsupport::WriteText(path_, "beta");
  EXPECT_EQ(Text(cache, path_), "beta");
}

// A file whose last change lies within the settling time is read on every
// call: also one whose modification time was set back, since its change time
// still tells when it was written.
TEST_F(FileCacheTest, RecentlyChangedFilesAreReadEveryTime) {
  FileCache cache(CacheLimits{64, size_t{1} << 20, kHourNs});
  testsupport::WriteText(path_, "alpha");
  Date(path_, 1);
  EXPECT_EQ(Text(cache, path_), "alpha");
  EXPECT_EQ(Text(cache, path_), "alpha");
  EXPECT_EQ(TakeReads(), 2);
  EXPECT_EQ(cache.entries(), 0u);
}

TEST_F(FileCacheTest, FailedReadsAreNotKept) {
  FileCache cache(Immediate());
  testsupport::WriteText(path_, "alpha");
  int calls = 0;
  const auto read = [&] {
    return modelfiles::ReadThrough<std::string>(cache, path_, "", [&]() -> core::Result<std::string> {
      if (++calls == 1) return core::Error("not this time");
      return core::ReadFile(path_);
    });
  };
  EXPECT_FALSE(read().ok());
  EXPECT_TRUE(read().ok());
  EXPECT_TRUE(read().ok());
  EXPECT_EQ(calls, 2);
}

// One file may be kept in several decoded forms, one per type.
TEST_F(FileCacheTest, FormsOfOneFileAreKeptApart) {
  FileCache cache(Immediate());
  testsupport::WriteText(path_, "12345");
  ASSERT_EQ(Text(cache, path_), "12345");
  auto length = modelfiles::ReadThrough<size_t>(cache, path_, "secret", [this]() -> core::Result<size_t> {
    auto text = core::ReadFile(path_);
    if (!text.ok()) return text.status();
    return text->size();
  });
  ASSERT_TRUE(length.ok());
  EXPECT_EQ(**length, 5u);
  EXPECT_EQ(Text(cache, path_), "12345");
  EXPECT_EQ(cache.entries(), 2u);
}

TEST_F(FileCacheTest, TheLeastRecentlyUsedGoesWhenTheEntriesAreFull) {
  FileCache cache(Immediate(/*entries=*/2));
  for (const char* name : {"a", "b", "c"}) testsupport::WriteText(dir_.File(name), name);
  Text(cache, dir_.File("a"));
  Text(cache, dir_.File("b"));
  Text(cache, dir_.File("a"));  // a is now the most recent
  Text(cache, dir_.File("c"));  // b goes
  ASSERT_EQ(TakeReads(), 3);
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(Text(cache, dir_.File("a")), "a");
  EXPECT_EQ(TakeReads(), 0);
  EXPECT_EQ(Text(cache, dir_.File("b")), "b");
  EXPECT_EQ(TakeReads(), 1);
}

TEST_F(FileCacheTest, KeptBytesStayWithinTheLimit) {
  const std::string big(1000, 'x');
  const std::string small(300, 'y');
  testsupport::WriteText(dir_.File("big"), big);
  testsupport::WriteText(dir_.File("small1"), small);
  testsupport::WriteText(dir_.File("small2"), small);
  FileCache cache(Immediate(64, 800));
  // A file above the limit is served but not kept.
  EXPECT_EQ(Text(cache, dir_.File("big")), big);
  EXPECT_EQ(cache.entries(), 0u);
  Text(cache, dir_.File("small1"));
  Text(cache, dir_.File("small2"));
  EXPECT_GE(cache.bytes(), 600u);
  EXPECT_LE(cache.bytes(), 800u);
  EXPECT_EQ(cache.entries(), 2u);
  testsupport::WriteText(dir_.File("small3"), small);
  Text(cache, dir_.File("small3"));
  EXPECT_LE(cache.bytes(), 800u);
  EXPECT_EQ(cache.entries(), 2u);
}

// Many threads reading, while the entries limit keeps dropping entries: every
// answer is its own file's text.
TEST_F(FileCacheTest, ConcurrentReadersGetTheirOwnFiles) {
  FileCache cache(Immediate(/*entries=*/2));
  const int kFiles = 4;
  for (int f = 0; f < kFiles; ++f) testsupport::WriteText(dir_.File("f" + std::to_string(f)), std::string(f + 1, 'a' + f));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const int f = (t + i) % kFiles;
        const std::string path = dir_.File("f" + std::to_string(f));
        auto read = modelfiles::ReadThrough<std::string>(cache, path, "", [&path] { return core::ReadFile(path); });
        if (!read.ok() || **read != std::string(f + 1, 'a' + f)) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.entries(), 2u);
}

}  // namespace
