/*
 * Builds CSV text by arithmetic alone, so equal arguments give equal text.
 */
#include "support/sample_csv.h"

namespace testsupport {

std::string LinearCsv(int rows, int wobble) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i;
    const int b = (i * 7) % 11;
    // Row 2: b = 14 % 11 = 3, y = 6 + 6 + 7 = 19, before any wobble.
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(3 * a + 2 * b + 7 + (wobble > 1 ? i % wobble : 0)) + "\n";
  }
  return csv;
}

}  // namespace testsupport
