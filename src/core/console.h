// Console lines on standard output: "[" time stamp "] " LEVEL " [" context "]".
// Every line is written with a single write so lines of concurrent requests
// never interleave.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace console {

enum class Stamp { Long, Short };

// "Thu, 05 May 2022 14:03:07.1234 EDT" (local time, four truncated fractional digits).
std::string TimeStamp(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// "Thu, 05 May 2022 14:03:07 EDT".
std::string ShortTimeStamp(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// Writes text plus a line end to standard output in one write.
void PrintLine(std::string_view text);
// Writes text as it stands (no line end added) in one write.
void PrintRaw(std::string_view text);

// "[stamp] LEVEL [context]".
std::string FormatLine(Stamp stamp, std::string_view level, std::string_view context);

void Info(std::string_view context);
void Warn(std::string_view context);
void Error(std::string_view context);
// Short-time-stamp forms, for the operations that use them.
void InfoShort(std::string_view context);
void WarnShort(std::string_view context);
void ErrorShort(std::string_view context);

// The quiet console (TARNQUIET=1, core/console_dump.h): while on, PrintLine
// and PrintRaw let through only the lines that begin with a time stamp
// ("[Thu, 05 May 2022 14:03:07") and the error lines written without one
// (beginning "ERROR:" or "Error:"); every other line, also the further lines
// of a time-stamped line that continues on the next ones, is dropped.
void SetStampedLinesOnly(bool on);
bool StampedLinesOnly();
// Whether the quiet console keeps line (without its line end).
bool KeptWhenQuiet(std::string_view line);

// A value read from a file a request names (a column name, a field, a
// setting's name), as a console line may quote it: at most kExcerptLength
// bytes, cut at a character boundary and marked "..." when cut. A value that
// holds "=" may be a line of a settings file with a secret in it: it is not
// shown at all (kWithheld).
inline constexpr size_t kExcerptLength = 64;
inline constexpr char kWithheld[] = "(not shown: it holds \"=\")";
std::string Excerpt(std::string_view value);

// The MORAYDEBUG switch: when it is exactly "0", endpoints skip their
// per-request INFO lines. Set once at start-up.
void SetDebugSetting(std::string value);
bool RequestLinesEnabled();
// Info() only when request lines are enabled.
void RequestInfo(std::string_view context);

}  // namespace console
