// Data dumps on the console: rows, lists of values, tables, whole records and
// models, whose size grows with the data. The TARNQUIET switch drops them,
// and with them every other line that has no time stamp
// (console::SetStampedLinesOnly); every time-stamped line is printed either way.
#pragma once

#include <string_view>

namespace console {

// When value is exactly "1", dumps and lines without a time stamp are
// dropped. Set once at start-up.
void SetQuietSetting(std::string_view value);
bool DumpsEnabled();

// PrintLine() and PrintRaw() for a data dump: nothing when quiet.
void Dump(std::string_view text);
void DumpRaw(std::string_view text);

}  // namespace console
