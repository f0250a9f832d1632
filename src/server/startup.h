// The process entry: records the first start, prepares the log folder, reads
// the command line and tarn.env, prints the banner and serves.
#pragma once

#include "server/banner.h"

namespace server {

// Runs the start-up sequence and serves until the process dies. Returns the
// exit status when it ends otherwise: 255 after the help screen, 2 for an
// unknown HTTPS option (0 for a request for help), 1 when serving fails.
int Run(int argc, char** argv, const BuildInfo& build);

}  // namespace server
