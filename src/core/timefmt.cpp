/*
 * Formats time points and the current date in local time. Rfc3339Nano joins a date and zone text,
 * kept per thread for the current second, with a fraction worked out on each call.
 */
#include "core/timefmt.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace core {

namespace {

// The date and time of one second, "2006-01-02T15:04:05", and its zone, "Z"
// or "+hh:mm".
struct SecondText {
  std::string date;
  std::string zone;
};

SecondText TextOf(const struct tm& local) {
  SecondText text;
  char date[40];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  text.date = date;
  const long offset = local.tm_gmtoff;
  if (offset == 0) {
    text.zone = "Z";
  } else {
    char zone[48];
    // The sign is printed separately, so the division works on the magnitude: -12600 seconds gives
    // "-03:30".
    const long magnitude = std::labs(offset);
    snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
             (magnitude % 3600) / 60);
    text.zone = zone;
  }
  return text;
}

}  // namespace

std::string Rfc3339Nano(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto whole = duration_cast<seconds>(since);
  long long nanos = duration_cast<nanoseconds>(since - whole).count();
  // The cast to seconds rounds toward zero, so times before the epoch leave a negative rest: -1.5
  // s gives -1 and -500000000, corrected to -2 and 500000000.
  if (nanos < 0) {
    nanos += 1000000000;
    whole -= seconds(1);
  }
  const SecondText& text = OncePerSecond<SecondText, SecondText>(static_cast<time_t>(whole.count()), TextOf);
  std::string out;
  out.reserve(text.date.size() + 10 + text.zone.size());
  out += text.date;
  if (nanos != 0) {
    // Nine digits, then without the zeros at the end.
    char digits[10];
    // Filled from the right to keep leading zeros: 5000000 ns becomes "005000000" and then ".005".
    // As nanos is not zero, the trimming stops at a digit.
    for (int k = 8; k >= 0; --k, nanos /= 10) digits[k] = static_cast<char>('0' + nanos % 10);
    int used = 9;
    while (digits[used - 1] == '0') --used;
    out += '.';
    out.append(digits, static_cast<size_t>(used));
  }
  out += text.zone;
  return out;
}

// Reads the clock and formats anew on each call, without the per-second cache.
std::string LocalDate(const char* format) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace core
