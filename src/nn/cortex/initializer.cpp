/*
 * Wraps the two parameters, captured by value, in a function that makes a fresh random draw per
 * call.
 */
#include "nn/cortex/initializer.h"

#include "core/random.h"

namespace cortex {

WeightInitializer NewUniform(double stdDev, double mean) {
  // stdDev is the full width of the range here: 0.5 with mean 0 gives weights from −0.25 up to
  // 0.25.
  return [stdDev, mean] { return (core::globalrng::Float64() - 0.5) * stdDev + mean; };
}

WeightInitializer NewNormal(double stdDev, double mean) {
  return [stdDev, mean] { return core::globalrng::NormFloat64() * stdDev + mean; };
}

}  // namespace cortex
