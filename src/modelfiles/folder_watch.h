// Change notices from the kernel for the folders whose files are kept in
// memory (file_cache.h). Examining a file costs a system call, and a
// prediction looks at five files; with the notices, one look per request tells
// that none of them can have changed since they were last examined.
//
// A folder is trusted only where the notices are complete:
//  - every folder on its path is on a local file system (ext2/3/4, xfs,
//    btrfs, tmpfs, f2fs): network and user-space file systems change without
//    notices;
//  - no folder on its path is a symbolic link and the path has no "..": a
//    link can be pointed elsewhere without a notice where the path is watched;
//  - every folder above it is watched for the entry the path goes through
//    (created, removed, renamed, attributes changed), the folder itself for any
//    change to any of its entries, and each examined file itself, so that a
//    write through another hard link is seen;
//  - the process's mount table is watched, since mounting over a folder
//    changes what a path names without any notice. A thread the kernel wakes
//    as the table changes forgets every folder; a request in that very instant
//    may still see the folders as they were.
// Elsewhere (an untrusted folder, a watch that cannot be set, a symbolic link
// as the file) the stamp is 0 and the file is examined as before. A full
// notice queue counts as a change everywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "modelfiles/file_version.h"

namespace modelfiles {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Nonzero when the folder of path is trusted: two equal stamps taken at two
  // moments mean that nothing the path depends on changed in between. Takes
  // in the notices that have arrived first, unless the thread is within a
  // NoticeScope of this watch.
  uint64_t Stamp(const std::string& path);

  // The version of the file at path, which from now on is watched itself.
  // Sets *stamp to 0 when the file cannot be watched or is a symbolic link.
  std::optional<FileVersion> Examine(const std::string& path, uint64_t* stamp);

  // Takes in the notices that have arrived: one system call, and no lock, when
  // none has.
  void TakeNotices();

  // The notice queue, for a poll that waits for something else as well
  // (PolledLook); -1 when notices are not available.
  int QueueToPoll() const { return broken_.load() ? -1 : notices_; }

  // Whether notices are available at all (false when the kernel refused them).
  bool working() const { return !broken_.load(); }

 private:
  friend class PolledLook;
  // What the notices of one watch descriptor are about.
  struct Watched {
    bool file = false;              // an examined file
    bool whole_folder = false;      // a trusted folder: any entry counts
    std::set<std::string> entries;  // a folder above: only these entries count
  };
  struct Trust {
    bool trusted = false;
    uint64_t decided = 0;  // the generation when an untrusted folder was tried
  };

  // Takes in the notices after a look at the queue (a poll of QueueToPoll()
  // or TakeNotices' own) found it readable or not: no system call when it
  // did not.
  void TakePolledNotices(bool queue_readable);
  void TakeNoticesLocked();
  // Stamp() of a folder, decided under the lock.
  uint64_t StampLocked(const std::string& folder);
  // Reads the queued notices; true when one concerns a watched path. Sets
  // *forget when a watched folder is gone or moved.
  bool ReadNoticesLocked(bool* forget);
  void WatchMounts();
  bool WatchFolderLocked(const std::string& folder);
  void ForgetAllLocked();
  void BreakLocked();

  const uint64_t id_;  // tells watches apart, also one made where another was
  int notices_ = -1;  // the kernel's notice queue
  int mounts_ = -1;   // the mount table, readable when it changed
  int stop_ = -1;     // ends the mount table's thread
  std::thread mount_watcher_;
  std::atomic<bool> broken_{false};
  // Threads reading the queue now: until they have moved the generation on,
  // an empty queue does not mean that nothing happened.
  std::atomic<int> taking_{0};
  std::mutex lock_;
  std::atomic<uint64_t> generation_{1};  // moves on with every relevant notice
  std::unordered_map<int, Watched> watches_;
  std::unordered_map<std::string, Trust> folders_;
};

// The watch of the process's file cache.
FolderWatch& SharedFolderWatch();

// Within a scope on this thread, stamps rest on the notices taken in when the
// scope began: one request sees the files as they were when it began (or
// later), with one look at the notices instead of one per file.
class NoticeScope {
 public:
  explicit NoticeScope(FolderWatch& watch);
  ~NoticeScope();
  NoticeScope(const NoticeScope&) = delete;
  NoticeScope& operator=(const NoticeScope&) = delete;

 private:
  const FolderWatch* previous_;
};

// What the poll that waited for a request's input saw of the notice queue
// (QueueToPoll(), polled with the input): the notices are taken in as they
// were at that poll, and while the look is alive on this thread, the next
// NoticeScope of this watch rests on it instead of looking again. The poll
// returned once the request's first bytes had arrived, so the request still
// sees its files as they were when it began, or later; it saves the request's
// one system call for the notices. Only that next scope is spared the look:
// everything else, above all the stamps taken outside a scope, looks as
// before.
class PolledLook {
 public:
  PolledLook(FolderWatch& watch, bool queue_readable);
  ~PolledLook();
  PolledLook(const PolledLook&) = delete;
  PolledLook& operator=(const PolledLook&) = delete;

 private:
  const FolderWatch* previous_;
};

}  // namespace modelfiles
