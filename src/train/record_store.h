// Where a training's record goes: the model database, and the record file
// beside the model or, when that cannot be written, the pending record file
// that the next reader promotes.
#pragma once

#include <functional>
#include <string>

#include "core/status.h"

namespace train {

// The two file writes of a record: the record file, and the pending record
// file (tried only when the record file failed; Ok otherwise).
struct RecordFileWrites {
  core::Status record;
  core::Status pending;
};

// Stores record_json under algokey: into the model database (unless
// in_database is false: the caller registers the key later, once the training
// has produced what it is for), then the record file. write_with_record, when given, writes the files that belong with the
// record (the target statistics) just before the record file, and both happen
// under the key's lock (modelfiles/key_lock.h), so that no prediction sees
// some of them new and some old; when it fails, no record file is written and
// its error is returned. When the record file cannot be written,
// report_file_failure is called after the pending file was tried, for the
// caller's own console lines. An error when the database refused the record
// or neither file holds it: the training is then not stored.
core::Status StoreTrainingRecord(const std::string& folder, const std::string& algokey,
                                 const std::string& record_json, bool in_database,
                                 const std::function<void(const RecordFileWrites&)>& report_file_failure,
                                 const std::function<core::Status()>& write_with_record = nullptr);

}  // namespace train
