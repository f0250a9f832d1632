// The key-value store under the model database: one LMDB file (no lock file,
// no sub-directory), buckets as named databases, keys in ascending byte order.
// Callers hold the FileLock for the whole life of a Store, which is what makes
// opening without LMDB's own lock table safe.
#pragma once

#include <lmdb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace tarndb::internal {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One transaction; valid only inside Store::View / Store::Update.
class Txn {
 public:
  explicit Txn(MDB_txn* txn) : txn_(txn) {}

  // All keys and values of a bucket in ascending key order; nullopt when the bucket is missing.
  core::Result<std::optional<Entries>> ReadBucket(const std::string& bucket);
  // The value of key in bucket; nullopt when the bucket or the key is missing.
  core::Result<std::optional<std::string>> Get(const std::string& bucket, const std::string& key);
  // Creates the bucket when missing and puts every entry (read-write transactions only).
  core::Status PutAll(const std::string& bucket, const Entries& entries);
  // Names of all top-level buckets in ascending byte order.
  core::Result<std::vector<std::string>> BucketNames();

 private:
  // Opens the bucket's handle; nullopt when missing and create is false.
  core::Result<std::optional<MDB_dbi>> OpenBucket(const std::string& bucket, bool create);
  MDB_txn* txn_;
};

class Store {
 public:
  // Opens (creating when empty) the database in the file at path. A file
  // shorter than the pages its own metadata names (cut short: reading it
  // would fault) is an error and is left as it is. An empty file that this
  // process saw holding a database is started anew with an ERROR line.
  static core::Result<std::unique_ptr<Store>> Open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs fn in a read transaction.
  core::Status View(const std::function<core::Status(Txn&)>& fn);
  // Runs fn in a read-write transaction, committed durably when fn succeeds and
  // rolled back otherwise.
  core::Status Update(const std::function<core::Status(Txn&)>& fn);

 private:
  explicit Store(MDB_env* env) : env_(env) {}
  MDB_env* env_;
};

// "<reason>" for an LMDB or operating-system error code.
std::string LmdbErrorText(int rc);

}  // namespace tarndb::internal
