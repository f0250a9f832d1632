#include "families/lineargradient/normalize.h"

#include <limits>

namespace lineargd {

core::Result<Normalized> Normalize(base::RowsView rows) {
  Normalized out;
  if (rows.empty()) return out;
  const size_t width = rows.front().size();
  for (const auto& row : rows) {
    if (row.size() != width) return core::Error("Normalize: rows differ in width");
  }

  const double n = static_cast<double>(rows.size());
  out.means.assign(width, 0.0);
  out.ranges.assign(width, 0.0);
  for (size_t j = 0; j < width; ++j) {
    double sum = 0;
    double lowest = std::numeric_limits<double>::max();
    double highest = 0;  // the stored ranges depend on this starting point
    for (const auto& row : rows) {
      sum += row[j];
      if (row[j] < lowest) lowest = row[j];
      if (row[j] > highest) highest = row[j];
    }
    out.means[j] = sum / n;
    out.ranges[j] = highest - lowest;
    // A column with nothing to learn from (a constant) scales to 0 everywhere
    // rather than failing the whole family.
    if (out.ranges[j] == 0) out.ranges[j] = 1;
  }

  std::vector<double> scaled(width);
  for (const std::span<const double> row : rows) {
    for (size_t j = 0; j < width; ++j) scaled[j] = (row[j] - out.means[j]) / out.ranges[j];
    out.rows.Append(scaled);
  }
  return out;
}

}  // namespace lineargd
