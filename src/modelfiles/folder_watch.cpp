#include "modelfiles/folder_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace modelfiles {
namespace {

// A trusted folder: any change to any of its entries.
constexpr uint32_t kFolderMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder above: its entries appearing, going or changing their attributes.
constexpr uint32_t kAboveMask =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// An examined file: its contents or attributes changing (through any link).
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// A watched folder that is gone or moved: paths through it name other things.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Bounds, so that a service asked about many folders keeps few watches.
constexpr size_t kMaxFolders = 64;
constexpr size_t kMaxWatches = 4096;

// File systems whose every change comes with its notice.
bool LocalFileSystem(const std::string& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// The folder part of a file's path: "." for a bare name.
std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The folders from the top of path down to path itself ("/" or "." first), or
// nothing when a part is "..".
std::optional<std::vector<std::string>> FoldersDownTo(const std::string& folder) {
  std::vector<std::string> chain{folder[0] == '/' ? "/" : "."};
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    chain.push_back(chain.back() == "/" ? "/" + part : chain.back() + "/" + part);
  }
  return chain;
}

// The last part of a folder path of FoldersDownTo.
std::string LastPart(const std::string& folder) { return folder.substr(folder.rfind('/') + 1); }

thread_local const FolderWatch* scope_watch = nullptr;

// The folder this thread last found trusted, by which watch and at which
// generation: while the generation stays, nothing has changed the folder or
// its trust (forgetting the folders moves the generation on), so the same
// stamp holds without the lock.
struct LastTrusted {
  uint64_t watch = 0;
  uint64_t generation = 0;
  std::string folder;
};
thread_local LastTrusted last_trusted;
std::atomic<uint64_t> next_watch_id{1};
// The watch whose notices a PolledLook took in for this thread's next scope.
thread_local const FolderWatch* polled_watch = nullptr;

}  // namespace

FolderWatch::FolderWatch() : id_(next_watch_id++) {
  notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (notices_ < 0 || mounts_ < 0 || stop_ < 0) {
    broken_ = true;
    return;
  }
  mount_watcher_ = std::thread([this] { WatchMounts(); });
}

FolderWatch::~FolderWatch() {
  if (mount_watcher_.joinable()) {
    const uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) == sizeof one) {
      mount_watcher_.join();
    } else {
      mount_watcher_.detach();
    }
  }
  for (int fd : {stop_, mounts_, notices_}) {
    if (fd >= 0) ::close(fd);
  }
}

void FolderWatch::WatchMounts() {
  pollfd waits[2] = {{mounts_, POLLPRI | POLLERR, 0}, {stop_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> guard(lock_);
    if (ready < 0) return BreakLocked();
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & (POLLPRI | POLLERR)) != 0) {
      ForgetAllLocked();
      ++generation_;
    }
  }
}

void FolderWatch::TakeNotices() {
  if (broken_) return;
  // Looks without taking anything from the queue; a failed look counts as
  // notices queued.
  int queued = 0;
  TakePolledNotices(::ioctl(notices_, FIONREAD, &queued) != 0 || queued != 0);
}

void FolderWatch::TakePolledNotices(bool queue_readable) {
  if (broken_) return;
  // The queue was seen before taking_ is, so that an empty queue was not
  // emptied by a thread that has yet to move the generation on.
  if (!queue_readable && taking_.load() == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  TakeNoticesLocked();
}

void FolderWatch::TakeNoticesLocked() {
  if (broken_) return;
  ++taking_;
  bool forget = false;
  const bool relevant = ReadNoticesLocked(&forget);
  if (!broken_ && forget) ForgetAllLocked();
  if (relevant || forget) ++generation_;
  --taking_;
}

bool FolderWatch::ReadNoticesLocked(bool* forget) {
  alignas(inotify_event) char buffer[16384];
  bool relevant = false;
  for (;;) {
    const ssize_t got = ::read(notices_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return relevant;
    if (got <= 0) {
      BreakLocked();
      return true;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event notice;
      std::memcpy(&notice, buffer + at, sizeof notice);
      const char* name = buffer + at + sizeof notice;
      at += static_cast<ssize_t>(sizeof notice + notice.len);
      if (notice.mask & IN_Q_OVERFLOW) {
        relevant = true;
        continue;
      }
      auto it = watches_.find(notice.wd);
      if (it == watches_.end()) {
        // A watch forgotten before its last notices were read.
        relevant = true;
        continue;
      }
      Watched& watched = it->second;
      if (watched.file) {
        relevant = true;
        if (notice.mask & IN_IGNORED) watches_.erase(it);
        continue;
      }
      const bool about_folder_itself = notice.len == 0;
      if (about_folder_itself && (notice.mask & kFolderGone)) *forget = true;
      if (watched.whole_folder || about_folder_itself || watched.entries.count(name) != 0) relevant = true;
    }
  }
}

bool FolderWatch::WatchFolderLocked(const std::string& folder) {
  const auto chain = FoldersDownTo(folder);
  if (!chain) return false;
  for (size_t i = 0; i < chain->size(); ++i) {
    const std::string& path = (*chain)[i];
    const bool last = i + 1 == chain->size();
    // Refuses a symbolic link (the last part of this path: every part was the
    // last part of one) and anything not a folder.
    const int wd =
        ::inotify_add_watch(notices_, path.c_str(),
                            (last ? kFolderMask : kAboveMask) | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD);
    if (wd < 0) return false;
    Watched& watched = watches_[wd];
    if (last) {
      watched.whole_folder = true;
    } else {
      watched.entries.insert(LastPart((*chain)[i + 1]));
    }
    // Checked after the watch is set: a file system mounted here later moves
    // the mount table.
    if (!LocalFileSystem(path)) return false;
  }
  return true;
}

void FolderWatch::ForgetAllLocked() {
  for (const auto& [wd, watched] : watches_) ::inotify_rm_watch(notices_, wd);
  watches_.clear();
  folders_.clear();
}

void FolderWatch::BreakLocked() {
  ForgetAllLocked();
  broken_ = true;
}

uint64_t FolderWatch::Stamp(const std::string& path) {
  if (broken_) return 0;
  if (scope_watch != this) TakeNotices();
  const std::string_view folder = FolderOf(path);
  if (last_trusted.watch == id_ && last_trusted.generation == generation_.load() && last_trusted.folder == folder)
    return last_trusted.generation;
  const uint64_t stamp = StampLocked(std::string(folder));
  if (stamp != 0) last_trusted = LastTrusted{id_, stamp, std::string(folder)};
  return stamp;
}

uint64_t FolderWatch::StampLocked(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  if (broken_) return 0;
  auto it = folders_.find(folder);
  if (it != folders_.end() && (it->second.trusted || it->second.decided == generation_)) {
    return it->second.trusted ? generation_.load() : 0;
  }
  if (it == folders_.end() && (folders_.size() >= kMaxFolders || watches_.size() >= kMaxWatches)) return 0;
  const bool trusted = WatchFolderLocked(folder);
  folders_[folder] = Trust{trusted, generation_.load()};
  return trusted ? generation_.load() : 0;
}

std::optional<FileVersion> FolderWatch::Examine(const std::string& path, uint64_t* stamp) {
  if (*stamp != 0) {
    std::lock_guard<std::mutex> guard(lock_);
    // Watched before it is examined: a change after the examination has its
    // notice. Watches of replaced files go with the files.
    const int wd = watches_.size() < kMaxWatches
                       ? ::inotify_add_watch(notices_, path.c_str(), kFileMask | IN_DONT_FOLLOW | IN_MASK_ADD)
                       : -1;
    if (wd < 0) {
      *stamp = 0;
    } else {
      watches_[wd].file = true;
    }
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (S_ISLNK(info.st_mode)) {
    // What a link names can change without a notice here.
    *stamp = 0;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  }
  return VersionFrom(info);
}

FolderWatch& SharedFolderWatch() {
  static FolderWatch watch;
  return watch;
}

NoticeScope::NoticeScope(FolderWatch& watch) : previous_(scope_watch) {
  if (polled_watch == &watch) {
    polled_watch = nullptr;
  } else {
    watch.TakeNotices();
  }
  scope_watch = &watch;
}

NoticeScope::~NoticeScope() { scope_watch = previous_; }

PolledLook::PolledLook(FolderWatch& watch, bool queue_readable) : previous_(polled_watch) {
  watch.TakePolledNotices(queue_readable);
  polled_watch = &watch;
}

PolledLook::~PolledLook() { polled_watch = previous_; }

}  // namespace modelfiles
