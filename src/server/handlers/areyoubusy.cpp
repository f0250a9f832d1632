// /areyoubusy: whether any work request ever ran, and where this service runs.
#include <fmt/printf.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/globals.h"
#include "core/syserror.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {
namespace {

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return core::OsErrorText("getwd", errno);
  return buffer;
}

// The last element of a path: trailing slashes dropped, "." for an empty path.
std::string LastPathElement(std::string path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CounterStore::areyoubusy(const httplib::Request&, httplib::Response& res) {
  const core::globals::ProcessSettings& settings = core::globals::Settings();
  const char* format = core::globals::IsBusy() ? "tarn,yes,%s,%d,%s,%s/%s" : "tarn,no,%s,%d,%s,%s/%s";
  Answer(res, fmt::sprintf(format, settings.mainhost, settings.mainport, settings.mainos, WorkingDirectory(),
                           LastPathElement(command_word_)));
}

}  // namespace server
