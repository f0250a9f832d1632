// The small milestone log file tarnlogs/tarnlogs.txt.
#pragma once

#include <string_view>

namespace writelogs {

// Appends "[time stamp] INFO [message]" to ./tarnlogs/tarnlogs.txt. Never fails
// the caller: problems are printed on standard output.
void Writetarnlogs(std::string_view message);

}  // namespace writelogs
