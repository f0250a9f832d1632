/*
 * Gives access to a database file for single operations, each in its own transaction. WithStore
 * holds the lock and the open store around a callback; results leave the nested callbacks through
 * captured locals, since the callbacks themselves return only a Status.
 */
#include "db/named_values.h"

#include <memory>

#include "db/internal/file_lock.h"
#include "db/internal/store.h"

namespace tarndb {
namespace {

using internal::Store;
using internal::Txn;

// Runs fn on the opened store while holding the file's lock, as Opendb does.
core::Status WithStore(const std::string& dbname, const std::function<core::Status(Store&)>& fn) {
  // Declared before store and so destroyed after it: the lock is still held while the environment
  // closes. Acquire creates a missing file, for reads too.
  ASSIGN_OR_RETURN(internal::FileLock lock, internal::FileLock::Acquire(dbname));
  ASSIGN_OR_RETURN(std::unique_ptr<Store> store, Store::Open(dbname));
  return fn(*store);
}

}  // namespace

core::Result<std::vector<std::string>> ListBuckets(const std::string& dbname) {
  std::vector<std::string> names;
  RETURN_IF_ERROR(WithStore(dbname, [&](Store& store) {
    return store.View([&](Txn& txn) -> core::Status {
      ASSIGN_OR_RETURN(names, txn.BucketNames());
      return core::Status::Ok();
    });
  }));
  return names;
}

core::Result<std::optional<std::string>> GetNamedValue(const std::string& dbname, const std::string& name) {
  std::optional<std::string> value;
  RETURN_IF_ERROR(WithStore(dbname, [&](Store& store) {
    return store.View([&](Txn& txn) -> core::Status {
      ASSIGN_OR_RETURN(value, txn.Get(name, name));
      return core::Status::Ok();
    });
  }));
  return value;
}

core::Status SetNamedValue(const std::string& dbname, const std::string& name, const std::string& value) {
  // Checked first, so a call without a name neither waits for the lock nor creates the file.
  if (name.empty()) return core::Error("a value needs a name");
  return WithStore(dbname, [&](Store& store) {
    return store.Update([&](Txn& txn) { return txn.PutAll(name, {{name, value}}); });
  });
}

}  // namespace tarndb
