// Weight initialisers: functions without arguments that return a starting
// weight, drawing from the process-wide random source.
#pragma once

#include <functional>

namespace cortex {

using WeightInitializer = std::function<double()>;

// (u − 0.5)·stdDev + mean with u uniform in [0, 1).
WeightInitializer NewUniform(double stdDev, double mean);

// z·stdDev + mean with z standard normal.
WeightInitializer NewNormal(double stdDev, double mean);

}  // namespace cortex
