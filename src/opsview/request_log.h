// One line per answered request, when TARNREQUESTLOG is "1" in tarn.env: in
// tarnlogs/tarnlogs.txt and, unless MORAYDEBUG is "0", on the console after
// the endpoint's own lines:
//
//   request 7 training key=sales_json outcome=200 duration=1.234567s
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace opsview {

// Whether request lines are wanted (read once from the environment).
bool RequestLogEnabled();

// "request <id> <endpoint> key=<key or -> outcome=<status> duration=<seconds>s".
std::string RequestLine(uint64_t id, std::string_view endpoint, std::string_view key, int status,
                        std::chrono::nanoseconds took);

// Writes the line to the log file and the console.
void LogRequest(uint64_t id, std::string_view endpoint, std::string_view key, int status,
                std::chrono::nanoseconds took);

}  // namespace opsview
