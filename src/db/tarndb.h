// The model database: one LMDB file holding named buckets (training records,
// the first-start date, optimizer results; moray.db holds stream settings).
// Every call opens the file, takes an exclusive lock (waited for without limit),
// performs one operation and closes the file again.
#pragma once

#include <string>

#include "core/status.h"

namespace tarndb {

// The service's database file, in its working folder.
inline constexpr const char* kDatabaseFile = "tarn.db";

// Operation numbers of Opendb.
inline constexpr int kReadRecord = 0;       // JSON of Traininggb, empty when the bucket is missing
inline constexpr int kStoreRecord = 1;      // payload: the ten-field record JSON
inline constexpr int kStoreFirstDate = 2;   // today's date under "FirstDate"
inline constexpr int kReadFirstDate = 3;    // JSON of fdate
inline constexpr int kListKeys = 4;         // {"TARNALGOKEYS":[{"key1":"..."}]}
inline constexpr int kReadNamedValue = 30;  // value of key bkname in bucket bkname
inline constexpr int kStoreOptimal = 41;    // payload stored unchanged under "Optimal"

// Performs operation doupdate on bucket bkname of the database file dbname.
// The error value reports only a failure to open the file (and for operation 4
// a failed read, for operation 1 a failed write); every other failure is
// printed and yields an empty result. A store that would change nothing is
// not written.
core::Result<std::string> Opendb(const std::string& dbname, const std::string& bkname, int doupdate,
                                 const std::string& alginfo);

}  // namespace tarndb
