/*
 * Maps the program's words to settings by their number alone; a count that fits no form leaves the
 * defaults.
 */
#include "server/command_line.h"

#include <charconv>

namespace server {

int DecimalOrZero(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be used up: "8080x" gives 0, as does a number too large for int.
  return ec == std::errc() && ptr == end && begin != end ? value : 0;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.size() == 1 && args[0] == "help") line.help = true;
  if (args.size() == 2 || args.size() == 3) {
    line.host_given = true;
    line.host = args[0];
    line.port = DecimalOrZero(args[1]);
    line.secure = args.size() == 3 && DecimalOrZero(args[2]) == 1;
  }
  return line;
}

}  // namespace server
