#include "train/record_store.h"

#include "core/files.h"
#include "db/tarndb.h"
#include "modelfiles/names.h"

namespace train {

core::Status StoreTrainingRecord(const std::string& folder, const std::string& algokey,
                                 const std::string& record_json,
                                 const std::function<void(const RecordFileWrites&)>& report_file_failure) {
  const core::Status in_database =
      tarndb::Opendb("tarn.db", algokey, tarndb::kStoreRecord, record_json).status();
  RecordFileWrites files;
  files.record =
      core::WriteFileAtomic(modelfiles::PathIn(folder, algokey + modelfiles::kInfoSuffix), record_json, 0644);
  if (!files.record.ok()) {
    files.pending = core::WriteFileAtomic(modelfiles::PathIn(folder, algokey + modelfiles::kPendingInfoSuffix),
                                          record_json, 0644);
    if (report_file_failure) report_file_failure(files);
  }
  if (!in_database.ok()) return core::Error("Cannot store the training record - " + in_database.message());
  if (!files.pending.ok()) return core::Error("Cannot store the training record - " + files.pending.message());
  return core::Status::Ok();
}

}  // namespace train
