// Fixed random draws for the tests that drive the real binary, compiled into
// the sanitizer and thread-sanitizer builds only. When the environment
// variable TARN_TEST_SEED holds a whole number, every generator the service
// would seed from the clock is seeded from a fixed sequence starting there
// instead (and the shared generator with the number itself), so that a test's
// trainings draw the same configurations on every run. Elsewhere, and without
// the variable, nothing changes.
#pragma once

namespace core {

void UseTestSeedFromEnvironment();

}  // namespace core
