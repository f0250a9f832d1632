// The texts the service shows at start: the banner and the help screen.
#pragma once

#include <string>

namespace server {

struct BuildInfo {
  std::string version;     // product version text
  std::string build_date;  // "December 15, 2025"
};

// The start-up banner block, beginning with two empty lines.
std::string Banner(const BuildInfo& build, const std::string& host, int port);

// The help screen printed for the "help" argument.
std::string HelpScreen();

}  // namespace server
