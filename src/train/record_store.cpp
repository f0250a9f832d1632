/*
 * Stores one training record in the database and then as a file, with the pending file as the
 * fallback. The database step runs before the key's lock is taken, and its result is kept until
 * the files have been tried.
 */
#include "train/record_store.h"

#include <mutex>

#include "core/files.h"
#include "db/tarndb.h"
#include "modelfiles/key_lock.h"
#include "modelfiles/names.h"

namespace train {

core::Status StoreTrainingRecord(const std::string& folder, const std::string& algokey,
                                 const std::string& record_json, bool in_database,
                                 const std::function<void(const RecordFileWrites&)>& report_file_failure,
                                 const std::function<core::Status()>& write_with_record) {
  const core::Status stored = in_database
                                  ? tarndb::Opendb(tarndb::kDatabaseFile, algokey, tarndb::kStoreRecord, record_json).status()
                                  : core::Status::Ok();
  RecordFileWrites files;
  {
    const std::lock_guard<modelfiles::KeyLock> publishing(modelfiles::KeyLock::For(algokey));
    // An error leaves the function here; the guard releases the lock on the way out.
    if (write_with_record) RETURN_IF_ERROR(write_with_record());
    files.record =
        core::WriteFileAtomic(modelfiles::PathIn(folder, algokey + modelfiles::kInfoSuffix), record_json, 0644);
    if (!files.record.ok()) {
      files.pending = core::WriteFileAtomic(
          modelfiles::PathIn(folder, algokey + modelfiles::kPendingInfoSuffix), record_json, 0644);
    }
  }
  // Called after the lock is released, so the callback does not hold up others waiting for the
  // key.
  if (!files.record.ok() && report_file_failure) report_file_failure(files);
  // Checked only now, so a refusal by the database does not keep the record file from being
  // written.
  if (!stored.ok()) return core::Error("Cannot store the training record - " + stored.message());
  if (!files.pending.ok()) return core::Error("Cannot store the training record - " + files.pending.message());
  return core::Status::Ok();
}

}  // namespace train
