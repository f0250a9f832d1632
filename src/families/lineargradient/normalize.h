// Column scaling of the gradient-descent learner.
#pragma once

#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace lineargd {

using Rows = std::vector<std::vector<double>>;

struct Normalized {
  base::RowMatrix rows;        // (value - mean) / range, per column
  std::vector<double> means;   // per column
  std::vector<double> ranges;  // per column, as measured below
};

// Scales each column by its mean and range, leaving rows unchanged. The range
// is max - min with the running minimum starting from the largest finite
// double and the running maximum from 0, so a column of negative values has
// range 0 - min. A column with range exactly 0 (a constant that is not
// negative) gets the range 1, so its scaled values are all 0 and it carries
// nothing to learn; rows of unequal width fail. No rows give empty results.
core::Result<Normalized> Normalize(base::RowsView rows);

}  // namespace lineargd
