// The accuracy measure by which all regression model families are compared:
// the mean over test rows of 1 - |relative error|, a fraction where higher is
// better.
#pragma once

#include <vector>

namespace algoutils {

// The marker of an accuracy that cannot be measured; callers treat it as a
// failed model.
inline constexpr double kNoAccuracy = -9999999999.0;

// Accuracy of ypred against ytrue. Rows whose actual value is 0 are skipped,
// rows with an absolute relative error above 1 (or not a number) are left out.
// Returns kNoAccuracy when a list is empty, when ypred is shorter than ytrue or
// when no row counts. searchtuner (a fraction) is only shown in the console
// lines, which also list both value lists.
double Forecastaccuracy(const std::vector<double>& ytrue, const std::vector<double>& ypred,
                        double searchtuner);

}  // namespace algoutils
