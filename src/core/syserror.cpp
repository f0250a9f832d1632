/*
 * Copies the system's text for an error number and lowers its first letter, so that it reads on
 * after the operation.
 */
#include "core/syserror.h"

#include <cctype>
#include <cstring>

namespace core {

std::string ErrnoReason(int err) {
  char buffer[256];
  // The returned text need not lie in buffer, so the pointer is what gets used.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  std::string reason = text ? text : "unknown error";
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

std::string OsErrorText(const std::string& operation, int err) { return operation + ": " + ErrnoReason(err); }

}  // namespace core
