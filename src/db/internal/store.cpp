#include "db/internal/store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/console.h"
#include "core/syserror.h"

namespace tarndb::internal {
namespace {

// Named databases opened within one call; each call opens one or two.
constexpr MDB_dbi kMaxBuckets = 256;
// Address space reserved for the file; the model database stays far smaller.
constexpr size_t kMapSize = size_t{1} << 30;

// Points into text without copying, so text must outlive the LMDB call. MDB_val has only a
// non-const pointer, hence the cast.
MDB_val View(const std::string& text) { return MDB_val{text.size(), const_cast<char*>(text.data())}; }
// Copies by length, so NUL bytes survive; LMDB's own pointer must not be used once the transaction
// is over.
std::string Text(const MDB_val& v) { return std::string(static_cast<const char*>(v.mv_data), v.mv_size); }

core::Status Failed(int rc) { return core::Error(LmdbErrorText(rc)); }

// The database files this process has opened with a database in them, by
// absolute path, with the file's identity then: the same file found empty
// later was emptied; another file at the path is a new one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};
std::mutex seen_mutex;
std::map<std::string, FileIdentity>& SeenFiles() {
  static std::map<std::string, FileIdentity> files;
  return files;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// True when the file at path, now empty, is the one seen holding a database.
bool WasEmptied(const std::string& path, const struct stat& now) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  auto seen = SeenFiles().find(AbsolutePath(path));
  return seen != SeenFiles().end() && seen->second.device == now.st_dev && seen->second.inode == now.st_ino;
}

void MarkHoldingData(const std::string& path, const struct stat& now) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  SeenFiles()[AbsolutePath(path)] = FileIdentity{now.st_dev, now.st_ino};
}

}  // namespace

std::string LmdbErrorText(int rc) {
  // LMDB's own codes are negative; positive codes are errno values.
  if (rc > 0) return core::ErrnoReason(rc);
  return mdb_strerror(rc);
}

core::Result<std::optional<MDB_dbi>> Txn::OpenBucket(const std::string& bucket, bool create) {
  // LMDB takes bucket names as C strings.
  if (bucket.empty()) {
    // A read treats a name that cannot exist as a missing bucket; only a write reports it as an
    // error.
    if (create) return core::Error("bucket name required");
    return std::optional<MDB_dbi>();
  }
  // c_str() would end at the NUL, so a name of "a", NUL, "b" would silently open bucket "a".
  if (bucket.find('\0') != std::string::npos) {
    if (create) return core::Error("bucket name contains a NUL byte");
    return std::optional<MDB_dbi>();
  }
  MDB_dbi dbi = 0;
  int rc = mdb_dbi_open(txn_, bucket.c_str(), create ? MDB_CREATE : 0, &dbi);
  if (rc == MDB_NOTFOUND && !create) return std::optional<MDB_dbi>();
  if (rc != 0) return Failed(rc);
  return std::optional<MDB_dbi>(dbi);
}

core::Result<std::optional<Entries>> Txn::ReadBucket(const std::string& bucket) {
  ASSIGN_OR_RETURN(std::optional<MDB_dbi> dbi, OpenBucket(bucket, false));
  if (!dbi) return std::optional<Entries>();
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(txn_, *dbi, &cursor);
  if (rc != 0) return Failed(rc);
  Entries entries;
  MDB_val key, value;
  for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    entries.emplace_back(Text(key), Text(value));
  }
  mdb_cursor_close(cursor);
  // The loop stops at any nonzero code. MDB_NOTFOUND is the normal end, reached at once in an
  // empty bucket; another code means the entries are incomplete and are dropped.
  if (rc != MDB_NOTFOUND) return Failed(rc);
  return std::optional<Entries>(std::move(entries));
}

core::Result<std::optional<std::string>> Txn::Get(const std::string& bucket, const std::string& key) {
  ASSIGN_OR_RETURN(std::optional<MDB_dbi> dbi, OpenBucket(bucket, false));
  // LMDB rejects a zero-length key with an error, so an empty key is answered as missing before
  // the lookup.
  if (!dbi || key.empty()) return std::optional<std::string>();
  MDB_val k = View(key), value;
  int rc = mdb_get(txn_, *dbi, &k, &value);
  if (rc == MDB_NOTFOUND) return std::optional<std::string>();
  if (rc != 0) return Failed(rc);
  return std::optional<std::string>(Text(value));
}

core::Status Txn::PutAll(const std::string& bucket, const Entries& entries) {
  ASSIGN_OR_RETURN(std::optional<MDB_dbi> dbi, OpenBucket(bucket, true));
  for (const auto& [key, value] : entries) {
    MDB_val k = View(key), v = View(value);
    // Flag 0 overwrites the value of an existing key; keys of the bucket that are not in entries
    // stay. After a failure the earlier puts are still pending, and Update discards them when the
    // callback returns this status.
    int rc = mdb_put(txn_, *dbi, &k, &v, 0);
    if (rc != 0) return Failed(rc);
  }
  return core::Status::Ok();
}

core::Result<std::vector<std::string>> Txn::BucketNames() {
  // A null name opens LMDB's main database, where each named database is listed under its name as
  // a key.
  MDB_dbi main = 0;
  int rc = mdb_dbi_open(txn_, nullptr, 0, &main);
  if (rc != 0) return Failed(rc);
  MDB_cursor* cursor = nullptr;
  rc = mdb_cursor_open(txn_, main, &cursor);
  if (rc != 0) return Failed(rc);
  std::vector<std::string> names;
  MDB_val key, value;
  for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    names.push_back(Text(key));
  }
  mdb_cursor_close(cursor);
  if (rc != MDB_NOTFOUND) return Failed(rc);
  return names;
}

core::Result<std::unique_ptr<Store>> Store::Open(const std::string& path) {
  // An empty file becomes a new database, as a missing one does; when it held
  // one before, that is said, since every record it held is forgotten.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && before.st_size == 0 && WasEmptied(path, before)) {
    console::ErrorShort("opendb tarndb - " + path +
                        " was emptied: a new database is started in it, and the records it held are lost");
  }
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc != 0) return core::Error("open " + path + ": " + LmdbErrorText(rc));
  std::unique_ptr<Store> store(new Store(env));  // closes env on every way out
  if ((rc = mdb_env_set_maxdbs(env, kMaxBuckets)) != 0 || (rc = mdb_env_set_mapsize(env, kMapSize)) != 0 ||
      (rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0600)) != 0) {
    return core::Error("open " + path + ": " + LmdbErrorText(rc));
  }
  // Opening reads only the two metadata pages; every other page is read
  // through the map, and a page past the end of the file faults. So the file
  // must reach the last page the newest metadata names before anything else.
  MDB_envinfo info {};
  MDB_stat stat {};
  mdb_filehandle_t fd = -1;
  struct stat file {};
  if ((rc = mdb_env_info(env, &info)) != 0 || (rc = mdb_env_stat(env, &stat)) != 0 ||
      (rc = mdb_env_get_fd(env, &fd)) != 0) {
    return core::Error("open " + path + ": " + LmdbErrorText(rc));
  }
  if (::fstat(fd, &file) != 0) return core::Error(core::OsErrorText("open " + path, errno));
  const uint64_t needed = (static_cast<uint64_t>(info.me_last_pgno) + 1) * stat.ms_psize;
  if (static_cast<uint64_t>(file.st_size) < needed) {
    return core::Error("open " + path + ": the database file is damaged: it holds " +
                       std::to_string(file.st_size) + " bytes where its metadata names " + std::to_string(needed) +
                       "; restore it from a copy, or remove it to start an empty database");
  }
  MarkHoldingData(path, file);
  return store;
}

Store::~Store() { mdb_env_close(env_); }

core::Status Store::View(const std::function<core::Status(Txn&)>& fn) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn);
  if (rc != 0) return Failed(rc);
  Txn view(txn);
  core::Status status = fn(view);
  // Nothing was written, so aborting is enough to release the snapshot, whether fn succeeded or
  // not.
  mdb_txn_abort(txn);
  return status;
}

core::Status Store::Update(const std::function<core::Status(Txn&)>& fn) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(env_, nullptr, 0, &txn);
  if (rc != 0) return Failed(rc);
  Txn update(txn);
  core::Status status = fn(update);
  if (!status.ok()) {
    mdb_txn_abort(txn);
    return status;
  }
  rc = mdb_txn_commit(txn);  // frees txn also on failure
  if (rc != 0) return Failed(rc);
  return core::Status::Ok();
}

}  // namespace tarndb::internal
