// Random draws for picking the tuning parameters of the model families. The
// float draws reseed the process-wide generator from the clock (nanoseconds)
// at every call; the integer draws use a private generator seeded the same
// way. Draws are not reproducible; two calls in the same nanosecond agree.
#pragma once

#include <vector>

namespace algoutils {

// n numbers drawn uniformly from [min, max); empty when n is not positive.
std::vector<double> RandFloats(double min, double max, int n);
// One number drawn uniformly from [min, max).
double RandFloatsSingle(double min, double max);
// Every integer from min to max inclusive in random order; empty when max < min.
std::vector<int> RandInts(int min, int max);
// One integer drawn uniformly from min to max inclusive; min when max < min.
int RandIntsSingle(int min, int max);

}  // namespace algoutils
