// Shared helpers of the reliability tests: training data and a record of the
// files in a folder tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace reliability {

// The passphrase every reliability test runs the service with.
inline constexpr char kEnv[] = "MODELPASSPHRASE=reliability-test-passphrase\nMORAYDEBUG=1\n";

// "Date,a,b,y" rows with y = 3a + 2b + 7 on rows that are not collinear.
std::string LinearCsv(int rows);

// The training record after the echo line of a /training answer; a discarded
// value when the answer holds none.
nlohmann::json RecordOf(const std::string& training_answer);

// Every regular file under root with its content, keyed by the path relative
// to root; paths that start with one of the skipped prefixes are left out.
std::map<std::string, std::string> SnapshotFiles(const std::filesystem::path& root,
                                                 const std::vector<std::string>& skipped_prefixes);

// Resident memory of a process in kB (VmRSS of /proc/<pid>/status), -1 when unreadable.
long ResidentKilobytes(int pid);

}  // namespace reliability
