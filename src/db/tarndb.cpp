/*
 * Runs one numbered operation against a bucket database and returns its outcome as text. Opendb
 * takes the file lock, opens the store and passes it to one helper, so the helpers rely on both
 * being held and do no locking themselves. The reading helpers copy what they need out of a View
 * transaction into locals and build their text once it has ended. Stores go through StoreEntries,
 * which looks with AlreadyStored before it starts a write transaction. Helpers print their own
 * failures, and Opendb decides per operation whether the caller also gets the error.
 */
#include "db/tarndb.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/json.h"
#include "db/internal/file_lock.h"
#include "db/internal/store.h"
#include "db/internal/training_record.h"

namespace tarndb {
namespace {

using internal::Entries;
using internal::Store;
using internal::Txn;

void PrintError(const std::string& text) { console::ErrorShort("opendb tarndb - " + text); }

std::string TodayLocalDate() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[16];
  strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

// Three cases give an empty text: a failed read, a missing bucket and a bucket without entries.
// The first two also leave a console line, so the console tells them apart where the result
// cannot.
std::string ReadRecord(Store& store, const std::string& bucket) {
  std::optional<Entries> entries;
  core::Status status = store.View([&](Txn& txn) -> core::Status {
    // On a failed read the macro leaves the lambda with the error, so entries is still unset; that
    // is why status has to be tested before entries.
    ASSIGN_OR_RETURN(entries, txn.ReadBucket(bucket));
    return core::Status::Ok();
  });
  if (!status.ok()) {
    PrintError(status.message());
    return "";
  }
  if (!entries) {
    console::ErrorShort("opendb no bucket");
    return "";
  }
  if (entries->empty()) return "";
  return internal::TrainingRecordJson(*entries);
}

// Whether bucket holds every one of entries with the same value already, so
// that writing them would change nothing.
bool AlreadyStored(Store& store, const std::string& bucket, const Entries& entries) {
  // Stays false when the read fails or the bucket is missing, so in doubt the write is attempted
  // and reports its own error.
  bool same = false;
  core::Status status = store.View([&](Txn& txn) -> core::Status {
    ASSIGN_OR_RETURN(std::optional<Entries> stored, txn.ReadBucket(bucket));
    if (!stored) return core::Status::Ok();
    // Only the given entries are compared; further keys in the bucket do not matter. Storing just
    // "Optimal" is therefore skipped when that one value matches, whatever else the bucket holds.
    same = std::all_of(entries.begin(), entries.end(), [&](const auto& entry) {
      auto it = std::find_if(stored->begin(), stored->end(),
                             [&](const auto& have) { return have.first == entry.first; });
      return it != stored->end() && it->second == entry.second;
    });
    return core::Status::Ok();
  });
  return status.ok() && same;
}

// Writes entries into bucket in one read-write transaction. All ten fields of a
// training record go together, so a crash never leaves half a record behind.
// A write that would change nothing is left out: each one costs a flush to disk.
core::Status StoreEntries(Store& store, const std::string& bucket, const Entries& entries) {
  if (AlreadyStored(store, bucket, entries)) return core::Status::Ok();
  core::Status status = store.Update([&](Txn& txn) { return txn.PutAll(bucket, entries); });
  if (!status.ok()) PrintError(status.message());
  return status;
}

// Answers with a JSON object in every case: a failed read, a missing bucket or a missing key gives
// an empty date. The stored key is "FirstDate" but the answer's field is "Firstdate"; the two
// spellings are not interchangeable.
std::string ReadFirstDate(Store& store, const std::string& bucket) {
  std::optional<std::string> date;
  bool bucket_found = true;
  core::Status status = store.View([&](Txn& txn) -> core::Status {
    ASSIGN_OR_RETURN(std::optional<Entries> entries, txn.ReadBucket(bucket));
    bucket_found = entries.has_value();
    for (const auto& [key, value] : entries.value_or(Entries())) {
      if (key == "FirstDate") date = value;
    }
    return core::Status::Ok();
  });
  if (!status.ok()) {
    PrintError(status.message());
  } else if (!bucket_found) {
    console::WarnShort("opendb tarndb no bucket");
  }
  core::json::Json record = core::json::Json::object();
  record["Firstdate"] = date.value_or("");
  return core::json::MarshalIndent(record, "", " ");
}

core::Result<std::string> ListKeys(Store& store) {
  std::vector<std::string> names;
  core::Status status = store.View([&](Txn& txn) -> core::Status {
    ASSIGN_OR_RETURN(names, txn.BucketNames());
    return core::Status::Ok();
  });
  if (!status.ok()) {
    PrintError(status.message());
    return status;
  }
  core::json::Json keys = core::json::Json::array();
  for (size_t i = 0; i < names.size(); ++i) {
    core::json::Json entry = core::json::Json::object();
    // Numbers start at 1 and each name gets an object of its own: buckets a and b give
    // [{"key1":"a"},{"key2":"b"}].
    entry["key" + std::to_string(i + 1)] = names[i];
    keys.push_back(std::move(entry));
  }
  core::json::Json list = core::json::Json::object();
  list["TARNALGOKEYS"] = std::move(keys);
  std::string text = core::json::Marshal(list);
  console::Dump(text);
  return text;
}

std::string ReadNamedValue(Store& store, const std::string& bucket) {
  std::optional<std::string> value;
  core::Status status = store.View([&](Txn& txn) -> core::Status {
    // The bucket's name serves as the key too, so a named value lives in a bucket of its own name.
    // A missing value comes back as an empty text, the same as a failed read.
    ASSIGN_OR_RETURN(value, txn.Get(bucket, bucket));
    return core::Status::Ok();
  });
  if (!status.ok()) PrintError(status.message());
  return value.value_or("");
}

}  // namespace

core::Result<std::string> Opendb(const std::string& dbname, const std::string& bkname, int doupdate,
                                 const std::string& alginfo) {
  // The lock is taken before the store is opened and released after it is
  // closed (destruction runs in reverse order), so calls never overlap.
  core::Result<internal::FileLock> lock = internal::FileLock::Acquire(dbname);
  // When the lock was not obtained the store is not opened, and the lock's error takes the store's
  // place, so the single check below covers both failures.
  core::Result<std::unique_ptr<Store>> store =
      lock.ok() ? Store::Open(dbname) : core::Result<std::unique_ptr<Store>>(lock.status());
  console::InfoShort("opendb tarndb");
  if (!store.ok()) {
    PrintError(store.message());
    return store.status();
  }
  Store& db = **store;

  switch (doupdate) {
    case kStoreRecord: {
      core::Status stored = StoreEntries(db, bkname, internal::TrainingRecordEntries(alginfo));
      if (!stored.ok()) return stored;
      return std::string();
    }
    case kStoreFirstDate:
      // StoreEntries has already printed a failure; the caller gets the same empty text either
      // way, unlike kStoreRecord, which returns the error.
      StoreEntries(db, bkname, {{"FirstDate", TodayLocalDate()}}).IgnoreError();
      return std::string();
    case kReadFirstDate:
      return ReadFirstDate(db, bkname);
    case kListKeys:
      return ListKeys(db);
    case kReadNamedValue:
      return ReadNamedValue(db, bkname);
    case kStoreOptimal:
      StoreEntries(db, bkname, {{"Optimal", alginfo}}).IgnoreError();
      return std::string();
    // Serves kReadRecord and also any number without a case above, so an unknown operation reads
    // and does not write.
    default:
      return ReadRecord(db, bkname);
  }
}

}  // namespace tarndb
