// For tests only: puts the process-wide busy flag (core/globals.h) back to 0,
// so that a test can check that a call sets it. The service never clears it.
#pragma once

namespace core::globals {

void ClearBusyForTest();

}  // namespace core::globals
