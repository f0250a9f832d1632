// The positional command line: nothing, "help", host port, or host port secure.
#pragma once

#include <string>
#include <vector>

namespace server {

struct CommandLine {
  bool help = false;        // exactly one argument, "help"
  bool host_given = false;  // host and port (and secure) were given
  std::string host;
  int port = 8000;
  bool secure = false;      // the secure argument is 1: HTTPS
};

// Reads the words after the program name. Port and secure that are not
// decimal integers count as 0; any other number of words is ignored.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// A decimal integer in int range, or 0.
int DecimalOrZero(const std::string& text);

}  // namespace server
