// Candidate input values: per variable a list of values drawn uniformly within
// a range set by the constraint type.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace tarnoptimize {

// Constraint types: how a variable's candidate range follows from its bounds
// lo, hi and its standard deviation s.
inline constexpr int kBoundsType = 1;        // [lo, hi)
inline constexpr int kStdStretchType = 2;    // [lo - s, hi + s)
inline constexpr int kFactorStretchType = 3;  // [lo - f lo, hi + f hi), f = stretch / 100 in whole numbers
inline constexpr int kRefinementType = 4;    // a band of stretch percent around a centre value

struct Draw {
  std::vector<double> values;
  double low = 0;   // the range actually drawn from
  double high = 0;
};

// Draws iter values from the range of ctype with a generator seeded from the
// clock, as the process-wide one would be reseeded; the shared generator is
// left alone, so requests running side by side do not draw from each other's
// sequence. For the refinement type the centre m is optimal
// read as a number, the band is m +- m * stretch / 100, and the band is kept
// within [min, max] (the first stage's range) so that a refined answer never
// leaves the caller's bounds. Any other type draws nothing.
Draw floatrandom(double min, double max, int iter, int ctype, double std, int stretch, const std::string& optimal);

struct Variables {
  core::Status error;
  std::vector<std::vector<double>> values;  // one candidate list per variable, column order
  std::vector<std::string> names;
  std::string doc;  // the document with each variable's drawn range as its "Min" and "Max"
};

// Draws iters candidates for every variable of the statistics document: its
// bounds are the "Constraints" entry at its position, its spread the
// "DescriptiveStats" one. optimals holds the centre values, separated by ",",
// for the refinement type.
Variables Generatevars(const std::string& doc, int ctype, int stretch, int iters, const std::string& optimals);

}  // namespace tarnoptimize
