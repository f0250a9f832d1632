// How the service ends when asked to stop (SIGTERM). The service serves until
// it dies; in the sanitizer build the tests stop it with SIGTERM, and it first
// runs the leak checker so that a leak in the service fails the test that
// stopped it. Elsewhere SIGTERM keeps its default action.
#pragma once

namespace server {

// Call before any thread starts. Does nothing outside the sanitizer build.
void InstallStopLeakCheck();

}  // namespace server
