// Every Opendb call holds an exclusive lock on the file, so calls from threads
// and processes never overlap and none of their writes is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "db/tarndb.h"
#include "support/temp_dir.h"

namespace {

using core::json::Json;

// Only the members these tests need. The key inside the record lets a reader detect a record that
// landed under the wrong name.
std::string Payload(const std::string& key) {
  Json record = Json::object();
  record["Algokey"] = key;
  record["Forecastaccuracy"] = 0.5;
  return core::json::Marshal(record);
}

// The writer number keeps keys distinct between writers. No record overwrites another, so the
// total must be exactly writers * count.
std::string Key(int writer, int n) { return "w" + std::to_string(writer) + "_" + std::to_string(n) + "_json"; }

// Stores count records for one writer and reads each back; true when all match.
bool StoreRecords(const std::string& db, int writer, int count) {
  bool ok = true;
  for (int n = 0; n < count; ++n) {
    // Unlike &&, the &= operator does not skip its right side, so the remaining calls still run
    // after a failure.
    ok &= tarndb::Opendb(db, Key(writer, n), tarndb::kStoreRecord, Payload(Key(writer, n))).ok();
    auto back = tarndb::Opendb(db, Key(writer, n), tarndb::kReadRecord, "");
    ok &= back.ok() && back->find("\"" + Key(writer, n) + "\"") != std::string::npos;
  }
  return ok;
}

void ExpectAllRecords(const std::string& db, int writers, int count) {
  auto list = tarndb::Opendb(db, "", tarndb::kListKeys, "");
  ASSERT_TRUE(list.ok()) << list.message();
  // The count catches lost and surplus buckets; the loop below then checks that each record holds
  // its own key.
  EXPECT_EQ(Json::parse(*list)["TARNALGOKEYS"].size(), static_cast<size_t>(writers * count));
  for (int w = 0; w < writers; ++w) {
    for (int n = 0; n < count; ++n) {
      auto record = tarndb::Opendb(db, Key(w, n), tarndb::kReadRecord, "");
      ASSERT_TRUE(record.ok());
      // A missing record is a successful call with empty text, so ok() alone does not prove it was
      // stored.
      ASSERT_FALSE(record->empty()) << Key(w, n);
      EXPECT_EQ(Json::parse(*record)["Algokey"], Key(w, n));
    }
  }
}

TEST(TarnDbConcurrency, ThreadsStoringAtOnceAllLand) {
  testsupport::TempDir dir;
  const std::string db = dir.File("tarn.db");
  constexpr int kWriters = 6, kRecords = 8;
  // Opendb logs to standard output. The capture starts before the writers because it redirects the
  // descriptor of the whole process, and forked children inherit it.
  testing::internal::CaptureStdout();
  std::vector<std::future<bool>> writers;
  // The async policy forces a thread per writer. The default policy could defer the calls until
  // get() and run them one after another, which would test nothing.
  for (int w = 0; w < kWriters; ++w) writers.push_back(std::async(std::launch::async, StoreRecords, db, w, kRecords));
  for (auto& writer : writers) EXPECT_TRUE(writer.get());
  testing::internal::GetCapturedStdout();
  ExpectAllRecords(db, kWriters, kRecords);
}

TEST(TarnDbConcurrency, ProcessesStoringAtOnceAllLand) {
  testsupport::TempDir dir;
  const std::string db = dir.File("tarn.db");
  constexpr int kProcesses = 4, kRecords = 8;
  testing::internal::CaptureStdout();
  std::vector<pid_t> children;
  for (int w = 0; w < kProcesses; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit keeps the child from running the parent's cleanup: a normal return would delete the
    // shared temporary folder and go on with the remaining tests. The result travels back as the
    // exit code.
    if (pid == 0) _exit(StoreRecords(db, w, kRecords) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  testing::internal::GetCapturedStdout();
  ExpectAllRecords(db, kProcesses, kRecords);
}

// Holds the database file's lock the way another caller would.
class HeldLock {
 public:
  // An flock lock belongs to the open file description, not to the process. This separate open
  // therefore blocks Opendb calls in the same process as well as in others.
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { Release(); }
  // Setting fd_ to -1 lets the destructor call this again harmlessly after an explicit release.
  // The lock itself goes only when the last copy of the descriptor is closed.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(TarnDbConcurrency, ThreadWaitsWhileTheLockIsHeldThenGoesOn) {
  testsupport::TempDir dir;
  const std::string db = dir.File("tarn.db");
  HeldLock lock(db);
  testing::internal::CaptureStdout();
  // Keep fatal checks out of the stretch up to Release: the future's destructor waits for the
  // writer, and an early return would run it while the lock is still held.
  auto writer = std::async(std::launch::async, [&] { return StoreRecords(db, 0, 1); });
  // A correct writer cannot finish while the lock is held, however long we look.
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  lock.Release();
  EXPECT_TRUE(writer.get());
  testing::internal::GetCapturedStdout();
  ExpectAllRecords(db, 1, 1);
}

TEST(TarnDbConcurrency, ProcessWaitsWhileTheLockIsHeldThenGoesOn) {
  testsupport::TempDir dir;
  const std::string db = dir.File("tarn.db");
  HeldLock lock(db);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  testing::internal::CaptureStdout();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    lock.Release();  // the child's copy of the descriptor would keep the lock alive
    char result = StoreRecords(db, 0, 1) ? 'y' : 'n';
    _exit(write(done[1], &result, 1) == 1 ? 0 : 1);
  }
  // With the parent's write end closed, the read below returns 0 if the child dies without
  // answering, rather than blocking forever.
  close(done[1]);
  pollfd wait_for_child{done[0], POLLIN, 0};
  // Zero means the time ran out with nothing to read. A child that had finished or died would make
  // the pipe readable or hung up and give 1.
  EXPECT_EQ(poll(&wait_for_child, 1, 300), 0);  // still waiting for the lock
  lock.Release();
  char result = 0;
  EXPECT_EQ(read(done[0], &result, 1), 1);
  EXPECT_EQ(result, 'y');
  close(done[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  testing::internal::GetCapturedStdout();
  ExpectAllRecords(db, 1, 1);
}

}  // namespace
