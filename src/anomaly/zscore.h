// Smoothed z-score signals: flags samples that lie more than a threshold of
// standard deviations away from the moving (integer) mean of the samples
// before them.
#pragma once

#include <vector>

namespace zscore {

// One signal per sample: 1 (peak above), -1 (below) or 0. Index lag itself
// is never tested and its filtered value stays 0. Needs lag >= 1 and more
// than lag samples; otherwise every signal is 0.
std::vector<int> ZScore(const std::vector<double>& samples, int lag, double threshold, double influence);

// Population standard deviation; 0 for no values.
double Std(const std::vector<double>& values);

}  // namespace zscore
