// Operator access to a database file outside the service: its bucket names and
// the named values of the moray.db layout (a bucket N holding the value of N
// under the key N). Used by the tarndb command; quiet, errors are returned.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/status.h"

namespace tarndb {

// Names of all buckets of the file, in ascending byte order.
core::Result<std::vector<std::string>> ListBuckets(const std::string& dbname);

// The value named name; nullopt when the file holds none.
core::Result<std::optional<std::string>> GetNamedValue(const std::string& dbname, const std::string& name);

// Stores value under name (creating the bucket and the file when missing).
core::Status SetNamedValue(const std::string& dbname, const std::string& name, const std::string& value);

}  // namespace tarndb
