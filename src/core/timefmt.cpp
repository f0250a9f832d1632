#include "core/timefmt.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace core {

namespace {

// The date, time and zone of one second, formatted once per second and
// thread: "2006-01-02T15:04:05" and "Z" or "+hh:mm".
struct SecondText {
  time_t second = -1;
  std::string date;
  std::string zone;
};

const SecondText& TextOf(time_t second) {
  thread_local SecondText text;
  if (text.second == second) return text;
  struct tm local {};
  localtime_r(&second, &local);
  char date[40];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  text.date = date;
  const long offset = local.tm_gmtoff;
  if (offset == 0) {
    text.zone = "Z";
  } else {
    char zone[48];
    const long magnitude = std::labs(offset);
    snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
             (magnitude % 3600) / 60);
    text.zone = zone;
  }
  text.second = second;
  return text;
}

}  // namespace

std::string Rfc3339Nano(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto whole = duration_cast<seconds>(since);
  long long nanos = duration_cast<nanoseconds>(since - whole).count();
  if (nanos < 0) {
    nanos += 1000000000;
    whole -= seconds(1);
  }
  const SecondText& text = TextOf(static_cast<time_t>(whole.count()));
  std::string out;
  out.reserve(text.date.size() + 10 + text.zone.size());
  out += text.date;
  if (nanos != 0) {
    // Nine digits, then without the zeros at the end.
    char digits[10];
    for (int k = 8; k >= 0; --k, nanos /= 10) digits[k] = static_cast<char>('0' + nanos % 10);
    int used = 9;
    while (digits[used - 1] == '0') --used;
    out += '.';
    out.append(digits, static_cast<size_t>(used));
  }
  out += text.zone;
  return out;
}

std::string LocalDate(const char* format) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace core
