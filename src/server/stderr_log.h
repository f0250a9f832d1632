// The process's standard error logger: "YYYY/MM/DD HH:MM:SS " (local time)
// in front of the text, a line end after it, written in one write.
#pragma once

#include <string_view>

namespace server {

void LogToStderr(std::string_view text);

// Writes text as it stands to standard error.
void PrintToStderr(std::string_view text);

}  // namespace server
