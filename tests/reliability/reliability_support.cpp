/*
 * Makes training data with a known formula, and captures what a service returns or leaves behind
 * as plain values that tests can compare.
 */
#include "reliability/reliability_support.h"

#include <fstream>
#include <sstream>

namespace reliability {

std::string LinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    int a = i;
    // Stepping by 7 modulo 11 keeps b from rising in line with a: row 2 has b = 14 % 11 = 3 and y
    // = 6 + 6 + 7 = 19.
    int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(3 * a + 2 * b + 7) + "\n";
  }
  return csv;
}

nlohmann::json RecordOf(const std::string& training_answer) {
  size_t newline = training_answer.find('\n');
  // Without a second line the result is a discarded value, as for malformed JSON, so is_object()
  // is false in both cases.
  if (newline == std::string::npos) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(training_answer.substr(newline + 1), nullptr, false);
}

std::map<std::string, std::string> SnapshotFiles(const std::filesystem::path& root,
                                                 const std::vector<std::string>& skipped_prefixes) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // An unreadable root gives an empty map; a failed step ends the walk with the files read so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string relative = std::filesystem::relative(it->path(), root).string();
    bool skipped = false;
    for (const std::string& prefix : skipped_prefixes) skipped = skipped || relative.rfind(prefix, 0) == 0;
    if (skipped) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[relative] = content.str();
  }
  return files;
}

long ResidentKilobytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stol skips the padding and stops before the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace reliability
