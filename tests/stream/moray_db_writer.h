// Writes a moray.db the way the streaming platform fills it: one bucket per
// setting, holding the value under a key equal to the bucket's name.
#pragma once

#include <map>
#include <string>

namespace streamtest {

// Creates or extends the database file at path; returns an error text or "".
std::string WriteMorayDb(const std::string& path, const std::map<std::string, std::string>& values);

}  // namespace streamtest
