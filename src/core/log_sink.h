// Where a long piece of work sends selected console lines besides the console,
// e.g. the stream log of a training started from a stream. The work does not
// know where the lines go; an empty sink sends nothing.
#pragma once

#include <functional>
#include <string>

namespace core {

using LogSink = std::function<void(const std::string& line)>;

}  // namespace core
