// A pause point for the crash tests, compiled into the sanitizer build only.
// When the environment variable TARN_PAUSE_AT names a step the process
// reaches, as "<moment>:<file name>" (for example "written:sales_jsonlrg"),
// the process prints "PAUSED AT <moment>:<file name>" on standard output and
// the thread that reached the step sleeps for good, so that the test can kill
// the process exactly there. The moments of a replaced file are "written"
// (the new content is complete beside the old file) and "replaced" (the new
// content is in place); a training's CSV file has "loaded" (its dataset is read
// whole and holds its share of the data budget). Elsewhere the pause point
// does nothing.
#pragma once

#include <string>
#include <string_view>

namespace core {

// moment and the file name of path (without its folder) make the step.
void PausePoint(std::string_view moment, const std::string& path);

}  // namespace core
