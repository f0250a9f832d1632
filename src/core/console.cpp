/*
 * Builds time-stamped console lines and sends them through an optional quiet filter, then either
 * to this thread's hold string or to standard output. The level functions build a line with
 * FormatLine and pass it to PrintLine; PrintLine and PrintRaw drop unwanted lines first, and
 * WriteAll or a direct append then picks the destination. Filtering comes before holding, so held
 * text is already reduced and is not judged again when it is released. The hold pointer belongs to
 * one thread, while the two switches are shared by the whole process.
 */
#include "core/console.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/console_hold.h"
#include "core/timefmt.h"

namespace console {
namespace {

// The parts of a stamp that stay the same for a whole second: the date and
// time before the fraction, and the zone.
struct SecondParts {
  std::string date;  // "Thu, 05 May 2022 14:03:07"
  std::string zone;  // " EDT"
};

SecondParts PartsOf(const struct tm& local) {
  SecondParts parts;
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S", &local);
  parts.date = text;
  strftime(text, sizeof text, " %Z", &local);
  parts.zone = text;
  return parts;
}

// The date and zone come from text prepared per second, so only the fraction is formatted for each
// call. The fraction goes between them, before the zone.
std::string FormatStamp(std::chrono::system_clock::time_point when, bool fraction) {
  using namespace std::chrono;
  const SecondParts& parts = core::OncePerSecond<SecondParts, SecondParts>(system_clock::to_time_t(when), PartsOf);
  std::string out;
  // The 5 is room for the fraction, a point and four digits such as ".1234".
  out.reserve(parts.date.size() + parts.zone.size() + 5);
  out += parts.date;
  if (fraction) {
    auto since = when.time_since_epoch();
    long long micros = duration_cast<microseconds>(since - duration_cast<seconds>(since)).count();
    // A time before the epoch leaves a negative remainder, which is moved into the range 0 to
    // 999999.
    if (micros < 0) micros += 1000000;
    char frac[24];
    // Dividing truncates rather than rounds: 123456 microseconds give ".1234". Small values keep
    // their zeros, so 4200 gives ".0042".
    snprintf(frac, sizeof frac, ".%04lld", micros / 100);
    out += frac;
  }
  out += parts.zone;
  return out;
}

// The string this thread's output is appended to, or nullptr for standard output. It is not owned
// here, so the string must outlive the hold that set it.
thread_local std::string* held = nullptr;

void WriteAll(std::string_view text) {
  if (held != nullptr) {
    held->append(text);
    return;
  }
  const char* data = text.data();
  size_t left = text.size();
  // A write may take only part of the text, so the loop goes on from the first byte not yet
  // written. An interrupted call is repeated; after another error the rest is dropped, and the
  // caller is not told.
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

std::atomic<bool> request_lines{true};
std::atomic<bool> stamped_only{false};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// "[Www, dd Mmm yyyy hh:mm:ss" at the start of line, the part both stamps share.
bool BeginsWithStamp(std::string_view line) {
  // The opening bracket plus the 25 characters up to the seconds. The fraction and zone come later
  // and are not looked at, which is why long and short stamps both match.
  constexpr size_t kStampStart = 26;
  if (line.size() < kStampStart || line[0] != '[' || line[4] != ',' || line[5] != ' ' || line[8] != ' ' ||
      line[12] != ' ' || line[17] != ' ' || line[20] != ':' || line[23] != ':')
    return false;
  // These are the digit positions of day, year, hour, minute and second. The letters of the
  // weekday and month are not checked, nor whether the numbers form a real date.
  for (size_t i : {6, 7, 13, 14, 15, 16, 18, 19, 21, 22, 24, 25}) {
    if (!Digit(line[i])) return false;
  }
  return true;
}

// The lines of text the quiet console keeps, each with its line end; a last
// piece without one is judged as a line of its own.
std::string KeptLines(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Counting the line end in the length makes it at least 1, so each pass shortens the text and
    // the loop ends.
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(0, length);
    if (KeptWhenQuiet(end == std::string_view::npos ? line : line.substr(0, end))) kept.append(line);
    text.remove_prefix(length);
  }
  return kept;
}

}  // namespace

std::string* CurrentHold() { return held; }

// The previous target is saved before it is replaced, which is what lets holds nest. They must end
// in reverse order, on the thread that began them.
HoldLines::HoldLines(std::string* into) : previous_(held) { held = into; }
HoldLines::~HoldLines() { held = previous_; }

LinesInOneWrite::~LinesInOneWrite() {
  // The hold has to end before the write. Otherwise WriteAll would append lines_ to itself instead
  // of passing it to the outer hold or standard output.
  hold_.reset();
  if (!lines_.empty()) WriteAll(lines_);
}

std::string TimeStamp(std::chrono::system_clock::time_point when) { return FormatStamp(when, true); }
std::string ShortTimeStamp(std::chrono::system_clock::time_point when) { return FormatStamp(when, false); }

bool KeptWhenQuiet(std::string_view line) {
  return BeginsWithStamp(line) || line.rfind("ERROR:", 0) == 0 || line.rfind("Error:", 0) == 0;
}

// Relaxed order is enough, as the flag stands alone and no other data is published through it.
void SetStampedLinesOnly(bool on) { stamped_only.store(on, std::memory_order_relaxed); }
bool StampedLinesOnly() { return stamped_only.load(std::memory_order_relaxed); }

void PrintLine(std::string_view text) {
  // One time-stamped line, the common case, goes out as it stands.
  if (StampedLinesOnly() && (text.find('\n') != std::string_view::npos || !KeptWhenQuiet(text))) {
    // The line end is added before filtering so that the last piece is kept complete. With
    // "[stamp] INFO [a\nb]" only "[stamp] INFO [a" and its line end remain; a single unwanted line
    // leaves nothing, and then no write is made.
    std::string line(text);
    line.push_back('\n');
    const std::string kept = KeptLines(line);
    if (!kept.empty()) WriteAll(kept);
    return;
  }
  // Appending straight to the hold saves the temporary string that the direct path needs to join
  // text and line end for one WriteAll call.
  if (held != nullptr) {
    held->append(text);
    held->push_back('\n');
    return;
  }
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  WriteAll(line);
}

void PrintRaw(std::string_view text) {
  if (StampedLinesOnly()) {
    const std::string kept = KeptLines(text);
    if (!kept.empty()) WriteAll(kept);
    return;
  }
  WriteAll(text);
}

std::string FormatLine(Stamp stamp, std::string_view level, std::string_view context) {
  const std::string when = stamp == Stamp::Long ? TimeStamp() : ShortTimeStamp();
  std::string line;
  // The 6 counts the fixed characters: "[", "] ", " [" and "]".
  line.reserve(when.size() + level.size() + context.size() + 6);
  line += "[";
  line += when;
  line += "] ";
  line += level;
  line += " [";
  line += context;
  line += "]";
  return line;
}

void Info(std::string_view context) { PrintLine(FormatLine(Stamp::Long, "INFO", context)); }
void Warn(std::string_view context) { PrintLine(FormatLine(Stamp::Long, "WARN", context)); }
void Error(std::string_view context) { PrintLine(FormatLine(Stamp::Long, "ERROR", context)); }
void InfoShort(std::string_view context) { PrintLine(FormatLine(Stamp::Short, "INFO", context)); }
void WarnShort(std::string_view context) { PrintLine(FormatLine(Stamp::Short, "WARN", context)); }
void ErrorShort(std::string_view context) { PrintLine(FormatLine(Stamp::Short, "ERROR", context)); }

void SetDebugSetting(std::string value) { request_lines.store(value != "0", std::memory_order_relaxed); }
bool RequestLinesEnabled() { return request_lines.load(std::memory_order_relaxed); }
void RequestInfo(std::string_view context) {
  // The switch is tested before Info, so a disabled request line costs no time stamp or
  // formatting.
  if (RequestLinesEnabled()) Info(context);
}

std::string Excerpt(std::string_view value) {
  // The whole value is searched before any cutting, so a "=" beyond the excerpt's length also
  // withholds it.
  if (value.find('=') != std::string_view::npos) return kWithheld;
  if (value.size() <= kExcerptLength) return std::string(value);
  // value[cut] is the first byte left out. If a two-byte character fills bytes 63 and 64, byte 64
  // is a continuation byte, so cut moves to 63 and the character is left out whole.
  size_t cut = kExcerptLength;
  // Back off continuation bytes so a UTF-8 character is never split.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string(value.substr(0, cut)) + "...";
}

}  // namespace console
