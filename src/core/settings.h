// The KEY=VALUE settings-file reader (tarn.env and the stream settings files).
#pragma once

#include <map>
#include <string>

#include "core/status.h"

namespace settings {

// Parses settings-file text: one assignment a line, "#" comments, an optional
// "export " prefix, values optionally in single or double quotes (double quotes
// understand \n, \t, \" and \\). Malformed lines are an error naming the line.
core::Result<std::map<std::string, std::string>> ParseSettings(const std::string& text);

// Loads the file into the process environment without overriding variables
// that are already set.
core::Status LoadIntoEnvironment(const std::string& path);

// Loads path into the environment and returns the value of key (empty when
// unset). Prints "INFO [GoDotEnvVariable]"; when the file cannot be loaded
// prints "ERROR [GoDotEnvVariable - <error>]" and returns "ERROR".
std::string GoDotEnvVariable(const std::string& key, const std::string& path);

}  // namespace settings
