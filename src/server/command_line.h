// The command line: nothing, "help", host port, or host port secure; or the
// HTTPS options (https_options.h) followed by port secure or host port secure.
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
  size_t option_words = 0;  // leading words that are HTTPS options (read again at start-up)
};

// Reads the words after the program name. Port and secure that are not
// decimal integers count as 0; any other number of words is ignored. Options
// before the positional words are skipped here; after them come port and
// secure ("-addr 127.0.0.1:9443 ... 9443 1") or host, port and secure.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// A decimal integer in int range, or 0.
int DecimalOrZero(const std::string& text);

}  // namespace server
