// Date and time texts of records and answers.
#pragma once

#include <time.h>

#include <chrono>
#include <string>

namespace core {

// What make(local time) gives for a whole second, made once per second and
// thread for each Tag: texts that stay the same for a second are not
// formatted again for every line or answer within it.
template <typename Tag, typename Text, typename Make>
const Text& OncePerSecond(time_t second, Make&& make) {
  thread_local struct {
    time_t second = -1;
    Text text;
  } kept;
  if (kept.second != second) {
    struct tm local {};
    localtime_r(&second, &local);
    kept.text = make(local);
    kept.second = second;
  }
  return kept.text;
}

// RFC 3339 local time with up to nine fractional digits (trailing zeros
// dropped) and the zone offset, "Z" for UTC: 2022-05-05T14:03:07.1234+02:00.
std::string Rfc3339Nano(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// Today's local date in the given strftime form (e.g. "%Y-%m-%d", "%m/%d/%Y").
std::string LocalDate(const char* format);

}  // namespace core
