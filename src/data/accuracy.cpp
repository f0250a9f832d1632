/*
 * Scores predictions row by row and averages the rows that count, after writing both value lists
 * to the console. Each early exit and a run where no row counts give kNoAccuracy, so a caller has
 * a single value to test for.
 */
#include "data/accuracy.h"

#include <fmt/printf.h>

#include <cmath>
#include <string>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/numtext.h"

namespace algoutils {
namespace {

// "[1 2.5 3]"
std::string ListText(const std::vector<double>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += core::FormatV(values[i]);
  }
  text += ']';
  return text;
}

}  // namespace

double Forecastaccuracy(const std::vector<double>& ytrue, const std::vector<double>& ypred,
                        double searchtuner) {
  console::InfoShort("Forecastaccuracy Algoutils");
  if (ytrue.empty() || ypred.empty()) return kNoAccuracy;
  // Surplus predictions are accepted: the loop reads only the first ytrue.size() of them.
  if (ypred.size() < ytrue.size()) {
    console::ErrorShort(fmt::sprintf("Forecastaccuracy Algoutils - %d predictions for %d actual values",
                                     ypred.size(), ytrue.size()));
    return kNoAccuracy;
  }

  double total = 0;
  int counted = 0;
  for (size_t i = 0; i < ytrue.size(); ++i) {
    if (ytrue[i] == 0) continue;
    // An actual 10 predicted as 8 gives 1 - 0.2 = 0.8; predicted as 25 it gives -0.5 and is left
    // out below.
    const double a = 1 - std::fabs((ytrue[i] - ypred[i]) / ytrue[i]);
    if (a >= 0 && a <= 1) {  // false for NaN as well
      total += a;
      ++counted;
    }
  }

  // One write for the block, so concurrent trainings do not interleave it.
  console::DumpRaw("ACTUAL Y:\n" + ListText(ytrue) + "\nPREDICTED Y:\n" + ListText(ypred) + "\n");

  const double tuner_percent = searchtuner * 100;
  if (counted > 0) {
    // The divisor is the rows counted, not ytrue.size(): 0.8 and 0.6 with a third row left out
    // average 0.7.
    const double result = total / counted;
    console::InfoShort(
        fmt::sprintf("Forecastaccuracy Algoutils FOUND A Model MAPE=%.3f - Model Search Tuner Set At: %.0f",
                     result, tuner_percent));
    return result;
  }
  console::InfoShort(
      fmt::sprintf("Forecastaccuracy Algoutils NO Model Found - MAPE=%.3f too low with search tuner=%.0f!",
                   0.0, tuner_percent));
  return kNoAccuracy;
}

}  // namespace algoutils
