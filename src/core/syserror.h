// Error texts for operating-system failures: "<operation>: <reason>", with the
// reason in lower case as the service prints it ("open x: no such file or directory").
#pragma once

#include <string>

namespace core {

std::string ErrnoReason(int err);
std::string OsErrorText(const std::string& operation, int err);

}  // namespace core
