#include "modelfiles/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "modelfiles/folder_watch.h"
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
// new version is then kept in its turn; by a cache that examines the file on
// every lookup and by one that trusts its folder watch.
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
      // Outside the watched folders: only the file's own watch sees it.
      {"rewritten through a hard link in another folder", [this](const std::string& p) {
         fs::create_hard_link(p, dir_.File("elsewhere"));
         testsupport::WriteText(dir_.File("elsewhere"), "omega");
         Date(dir_.File("elsewhere"), 1);
       }, "secret", "omega"},
      {"its folder renamed away and another put in its place", [](const std::string& p) {
         const fs::path folder = fs::path(p).parent_path();
         fs::rename(folder, folder.string() + ".old");
         testsupport::WriteText(p, "sigma");
         Date(p, 1);
       }, "secret", "sigma"},
      {"a folder above renamed away and another put in its place", [](const std::string& p) {
         const fs::path above = fs::path(p).parent_path().parent_path();
         fs::rename(above, above.string() + ".old");
         testsupport::WriteText(p, "kappa");
         Date(p, 1);
       }, "secret", "kappa"},
  };
  for (const bool watched : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (watched ? ", folder watched" : ", examined every time"));
      testsupport::TempDir dir;
      const std::string path = dir.File("above/folder/model");
      modelfiles::FolderWatch watch;
      FileCache cache(Immediate(), watched ? &watch : nullptr);
      testsupport::WriteText(path, "alpha");
      Date(path, 1);
      if (watched) {
        ASSERT_NE(watch.Stamp(path), 0u) << "the test's folder is not watched";
      }
      ASSERT_EQ(Text(cache, path), "alpha");
      ASSERT_EQ(Text(cache, path), "alpha");
      ASSERT_EQ(TakeReads(), 1);
      c.change(path);
      EXPECT_EQ(Text(cache, path, c.passphrase), c.expected);
      EXPECT_EQ(TakeReads(), 1);
      EXPECT_EQ(Text(cache, path, c.passphrase), c.expected);
      EXPECT_EQ(TakeReads(), 0);
      fs::remove(dir_.File("elsewhere"));
    }
  }
}

// Paths through symbolic links: what a link names can change without any
// notice in the folders the path goes through, so such a file is examined.
TEST_F(FileCacheTest, FilesBehindSymbolicLinksAreExaminedEveryTime) {
  struct Case {
    const char* what;
    std::string path;  // asked for, under the test's folder
    std::function<void(const testsupport::TempDir& dir)> change;
  };
  const Case cases[] = {
      {"the file is a link; its target is rewritten", "linked/model", [](const testsupport::TempDir& dir) {
         testsupport::WriteText(dir.File("real/model"), "beta!");
         Date(dir.File("real/model"), 1);
       }},
      {"a folder on the path is a link; the folder it names is replaced", "via/model",
       [](const testsupport::TempDir& dir) {
         fs::rename(dir.File("real"), dir.File("real.old"));
         testsupport::WriteText(dir.File("real/model"), "beta!");
         Date(dir.File("real/model"), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeReads();
    testsupport::TempDir dir;
    testsupport::WriteText(dir.File("real/model"), "alpha");
    Date(dir.File("real/model"), 1);
    fs::create_directory(dir.File("linked"));
    fs::create_symlink(dir.File("real/model"), dir.File("linked/model"));
    fs::create_directory_symlink(dir.File("real"), dir.File("via"));
    modelfiles::FolderWatch watch;
    FileCache cache(Immediate(), &watch);
    const std::string path = dir.File(c.path);
    ASSERT_EQ(Text(cache, path), "alpha");
    ASSERT_EQ(Text(cache, path), "alpha");
    ASSERT_EQ(TakeReads(), 1);
    c.change(dir);
    EXPECT_EQ(Text(cache, path), "beta!");
  }
}

// A file found missing is found as soon as it is there, however it came.
TEST_F(FileCacheTest, AMissingFileIsFoundOnceItAppears) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> arrivals = {
      {"written", [](const std::string& p) { testsupport::WriteText(p, "x"); }},
      {"renamed into place", [this](const std::string& p) {
         testsupport::WriteText(dir_.File("pending"), "x");
         fs::rename(dir_.File("pending"), p);
       }},
      {"linked into place", [this](const std::string& p) {
         testsupport::WriteText(dir_.File("pending"), "x");
         fs::create_hard_link(dir_.File("pending"), p);
         fs::remove(dir_.File("pending"));
       }},
  };
  for (const bool watched : {false, true}) {
    for (const auto& [how, arrive] : arrivals) {
      SCOPED_TRACE(std::string(how) + (watched ? ", folder watched" : ", examined every time"));
      testsupport::TempDir dir;
      const std::string path = dir.File("folder/file");
      fs::create_directory(dir.File("folder"));
      modelfiles::FolderWatch watch;
      FileCache cache(Immediate(), watched ? &watch : nullptr);
      EXPECT_FALSE(cache.Exists(path));
      EXPECT_FALSE(cache.Exists(path));
      arrive(path);
      EXPECT_TRUE(cache.Exists(path));
      fs::remove(path);
      EXPECT_FALSE(cache.Exists(path));
    }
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

// Readers through a watched folder while a writer renames new versions over
// the files: every answer is a version the file had, and once the writer has
// stopped every reader gets the last one.
TEST_F(FileCacheTest, ReadersOfAWatchedFolderSeeEveryFileAsItIsOnceWritingStops) {
  modelfiles::FolderWatch watch;
  FileCache cache(Immediate(), &watch);
  const int kFiles = 3;
  const int kVersions = 40;
  const auto version_text = [](int file, int version) { return "f" + std::to_string(file) + "v" + std::to_string(version); };
  for (int f = 0; f < kFiles; ++f) testsupport::WriteText(dir_.File("f" + std::to_string(f)), version_text(f, 0));
  std::atomic<bool> writing{true};
  std::atomic<int> wrong{0};
  const auto read = [&](int f) {
    const std::string path = dir_.File("f" + std::to_string(f));
    auto text = modelfiles::ReadThrough<std::string>(cache, path, "", [&path] { return core::ReadFile(path); });
    return text.ok() ? **text : std::string("error");
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; writing.load(); ++i) {
        const int f = (t + i) % kFiles;
        const std::string text = read(f);
        if (text.rfind("f" + std::to_string(f) + "v", 0) != 0) wrong.fetch_add(1);
      }
    });
  }
  for (int v = 1; v <= kVersions; ++v) {
    for (int f = 0; f < kFiles; ++f) {
      const std::string path = dir_.File("f" + std::to_string(f));
      testsupport::WriteText(path + ".next", version_text(f, v));
      fs::rename(path + ".next", path);
    }
  }
  writing = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int f = 0; f < kFiles; ++f) EXPECT_EQ(read(f), version_text(f, kVersions)) << f;
}

}  // namespace
