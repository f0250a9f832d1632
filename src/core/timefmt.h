// Date and time texts of records and answers.
#pragma once

#include <chrono>
#include <string>

namespace core {

// RFC 3339 local time with up to nine fractional digits (trailing zeros
// dropped) and the zone offset, "Z" for UTC: 2022-05-05T14:03:07.1234+02:00.
std::string Rfc3339Nano(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// Today's local date in the given strftime form (e.g. "%Y-%m-%d", "%m/%d/%Y").
std::string LocalDate(const char* format);

}  // namespace core
