/*
 * Turns the argument words into a CommandLine by their count alone, after setting aside leading
 * HTTPS options; a count that fits no form leaves the defaults.
 */
#include "server/command_line.h"

#include <charconv>
#include <cstddef>

#include "server/https_options.h"

namespace server {

// Trailing characters and overflow give 0 as well: "80x" stops before the end, and "99999999999"
// sets an error code.
int DecimalOrZero(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars accepts a minus sign but no plus sign.
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end ? value : 0;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  line.option_words = ParseHttpsOptions(args, "", "").consumed;
  const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(line.option_words), args.end());
  if (line.option_words == 0) {
    if (words.size() == 1 && words[0] == "help") line.help = true;
    // Two words mean host and port here, but port and secure after options.
    if (words.size() == 2 || words.size() == 3) {
      line.host_given = true;
      line.host = words[0];
      line.port = DecimalOrZero(words[1]);
      line.secure = words.size() == 3 && DecimalOrZero(words[2]) == 1;
    }
    return line;
  }
  // The options serve HTTPS, which the last word asks for; the host may be
  // left out, -addr naming where to listen.
  if (words.size() == 2) {
    // host_given stays false, since no host word was read.
    line.port = DecimalOrZero(words[0]);
    line.secure = DecimalOrZero(words[1]) == 1;
  } else if (words.size() == 3) {
    line.host_given = true;
    line.host = words[0];
    line.port = DecimalOrZero(words[1]);
    line.secure = DecimalOrZero(words[2]) == 1;
  }
  return line;
}

}  // namespace server
