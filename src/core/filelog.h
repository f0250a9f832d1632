// The small milestone log file tarnlogs/tarnlogs.txt.
#pragma once

#include <string_view>

namespace writelogs {

// Appends "[time stamp] INFO [message]" to ./tarnlogs/tarnlogs.txt. Never fails
// the caller: problems are printed on standard output. When TARNLOGMAXBYTES
// (tarn.env) is a positive byte count, a file that the entry would take beyond
// it is first renamed tarnlogs.txt.1 (older ones move to .2 and .3, the oldest
// is dropped); unset, the file is never rotated.
void Writetarnlogs(std::string_view message);

}  // namespace writelogs
