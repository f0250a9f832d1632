// Small training files for tests that start the real binary.
#pragma once

#include <string>

namespace testsupport {

// "Date,a,b,y" and rows d1.. with a = i, b = 7i mod 11 and
// y = 3a + 2b + 7 + (i mod wobble) (exact when wobble is 1).
std::string LinearCsv(int rows, int wobble = 1);

}  // namespace testsupport
