#include "core/timefmt.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace core {

std::string Rfc3339Nano(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto whole = duration_cast<seconds>(since);
  long long nanos = duration_cast<nanoseconds>(since - whole).count();
  if (nanos < 0) {
    nanos += 1000000000;
    whole -= seconds(1);
  }
  time_t t = static_cast<time_t>(whole.count());
  struct tm local {};
  localtime_r(&t, &local);
  char date[40];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = date;
  if (nanos != 0) {
    char frac[32];
    snprintf(frac, sizeof frac, ".%09lld", nanos);
    std::string digits = frac;
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  long offset = local.tm_gmtoff;
  if (offset == 0) {
    out += "Z";
  } else {
    char zone[48];
    long magnitude = std::labs(offset);
    snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
    out += zone;
  }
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
