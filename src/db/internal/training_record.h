// How a training record (Traininggb) lies in its bucket: ten keys with text
// values, and how it turns into the stored entries and back into JSON.
#pragma once

#include <string>

#include "db/internal/store.h"

namespace tarndb::internal {

// The ten entries to store, in field order, taken from a record JSON payload.
// A member that is missing or of another type gives the empty text or 0.
Entries TrainingRecordEntries(const std::string& payload);

// The indented JSON of the record held by a bucket's entries; keys that name
// no field are ignored.
std::string TrainingRecordJson(const Entries& bucket);

}  // namespace tarndb::internal
