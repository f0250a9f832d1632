// Model information: refreshing the database from a key's record file and
// answering the stored training record.
#pragma once

#include <string>

#include "core/status.h"

namespace modelinfo {

// Promotes and reads the key's record file from ./models and stores it as the
// key's training record. An unreadable file is an error; a malformed one is
// reported on the console and stores nothing (no error).
core::Status readinfoalgo(const std::string& algokey, int usedeploy);

// The work of /algoinfo: the record JSON of the key, an empty body when the
// database holds none, or "{Error:Key not found}" when the record file cannot
// be read.
std::string RunAlgoinfo(const std::string& algokey, int usedeploy);

}  // namespace modelinfo
