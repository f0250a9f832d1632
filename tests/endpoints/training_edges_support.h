// Shared pieces of the training-edge tests: data, the training request and
// reading the console a running service wrote.
#pragma once

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace trainingedges {

constexpr char kEnv[] = "MODELPASSPHRASE=edge-test-passphrase\nMORAYDEBUG=1\n";

// y = 3a + 2b + 7 on rows that are not collinear.
inline std::string ExactLinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    const int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(b) + "," +
           std::to_string(3 * i + 2 * b + 7) + "\n";
  }
  return csv;
}

// The record is the second part of a training answer, after the echo line.
inline nlohmann::json RecordOf(const testsupport::Reply& reply) {
  const size_t newline = reply.body.find('\n');
  if (newline == std::string::npos) return nlohmann::json();
  return nlohmann::json::parse(reply.body.substr(newline + 1), nullptr, false);
}

inline std::vector<std::string> Lines(const std::string& text) { return testsupport::SplitLines(text); }

// "[Thu, 05 May 2022 14:03:07.1234 EDT] INFO [" and the short form; the level
// is the first group.
inline bool StampedLevel(const std::string& line, std::string* level) {
  // Only the head is matched: dump lines can be megabytes long.
  static const std::regex stamped(
      R"(^\[\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2}(?:\.\d{4})? \S+\] (INFO|WARN|ERROR|DEBUG) \[)");
  const std::string head = line.substr(0, 96);
  std::smatch match;
  if (!std::regex_search(head, match, stamped)) return false;
  *level = match[1].str();
  return true;
}

}  // namespace trainingedges
