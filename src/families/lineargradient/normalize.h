// Column scaling of the gradient-descent learner.
#pragma once

#include <vector>

#include "core/status.h"

namespace lineargd {

using Rows = std::vector<std::vector<double>>;

struct Normalized {
  Rows rows;                   // (value - mean) / range, per column
  std::vector<double> means;   // per column
  std::vector<double> ranges;  // per column, as measured below
};

// Scales each column by its mean and range, leaving rows unchanged. The range
// is max - min with the running minimum starting from the largest finite
// double and the running maximum from 0, so a column of negative values has
// range 0 - min. A column with range exactly 0 fails with
// "Min max should not be 0"; rows of unequal width fail too. No rows give
// empty results.
core::Result<Normalized> Normalize(const Rows& rows);

}  // namespace lineargd
