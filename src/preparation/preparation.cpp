#include "preparation/preparation.h"

#include <algorithm>
#include <map>

#include "core/blanks.h"
#include "preparation/cells.h"

namespace preparation {
namespace {

bool IsNumericColumn(const std::vector<std::vector<std::string>>& rows, size_t column) {
  double value = 0;
  for (const auto& row : rows) {
    if (!IsMissingCell(row[column]) && !ReadNumberCell(row[column], &value)) return false;
  }
  return true;
}

double MeanOfNumbers(const std::vector<std::vector<std::string>>& rows, size_t column, size_t ntrain) {
  double sum = 0;
  size_t count = 0;
  for (size_t r = 0; r < ntrain; ++r) {
    double value = 0;
    if (ReadNumberCell(rows[r][column], &value)) {
      sum += value;
      ++count;
    }
  }
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

std::vector<std::string> MostFrequentLevels(const std::vector<std::vector<std::string>>& rows, size_t column,
                                            size_t ntrain) {
  struct Seen {
    size_t count = 0;
    size_t first = 0;
  };
  std::map<std::string, Seen, std::less<>> seen;
  for (size_t r = 0; r < ntrain; ++r) {
    if (IsMissingCell(rows[r][column])) continue;
    auto [at, added] = seen.try_emplace(std::string(core::WithoutBlanks(rows[r][column])), Seen{0, r});
    ++at->second.count;
  }
  std::vector<std::pair<std::string, Seen>> levels(seen.begin(), seen.end());
  std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
    return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
  });
  if (levels.size() > kMaxLevels) levels.resize(kMaxLevels);
  std::vector<std::string> names;
  names.reserve(levels.size());
  for (auto& level : levels) names.push_back(std::move(level.first));
  return names;
}

}  // namespace

Preparation Preparation::Learn(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& rows, size_t ntrain) {
  ntrain = std::min(ntrain, rows.size());
  std::vector<InputColumn> columns;
  columns.reserve(names.size());
  for (size_t c = 0; c < names.size(); ++c) {
    InputColumn column{.name = names[c]};
    if (IsNumericColumn(rows, c)) {
      column.fill = MeanOfNumbers(rows, c, ntrain);
    } else {
      column.kind = ColumnKind::kCategorical;
      column.levels = MostFrequentLevels(rows, c, ntrain);
    }
    columns.push_back(std::move(column));
  }
  return Preparation(std::move(columns));
}

size_t Preparation::width() const {
  size_t width = 0;
  for (const InputColumn& column : columns_) width += column.kind == ColumnKind::kNumeric ? 1 : column.levels.size();
  return width;
}

std::vector<std::string> Preparation::InputNames() const {
  std::vector<std::string> names;
  names.reserve(width());
  for (const InputColumn& column : columns_) {
    if (column.kind == ColumnKind::kNumeric) {
      names.push_back(column.name);
      continue;
    }
    for (const std::string& level : column.levels) names.push_back(column.name + "=" + level);
  }
  return names;
}

core::Result<std::vector<double>> Preparation::Apply(const std::vector<std::string_view>& cells) const {
  if (cells.size() != columns_.size()) {
    return core::Error("the row holds " + std::to_string(cells.size()) + " values, the model takes " +
                       std::to_string(columns_.size()));
  }
  std::vector<double> inputs;
  inputs.reserve(width());
  for (size_t c = 0; c < columns_.size(); ++c) {
    const InputColumn& column = columns_[c];
    const bool missing = IsMissingCell(cells[c]);
    if (column.kind == ColumnKind::kNumeric) {
      double value = column.fill;
      if (!missing && !ReadNumberCell(cells[c], &value)) {
        return core::Error("value " + std::to_string(c + 1) + " \"" + std::string(core::WithoutBlanks(cells[c])) +
                           "\" (input " + column.name + ") is neither a number nor a missing value");
      }
      inputs.push_back(value);
      continue;
    }
    const std::string_view level = core::WithoutBlanks(cells[c]);
    for (const std::string& known : column.levels) inputs.push_back(!missing && known == level ? 1.0 : 0.0);
  }
  return inputs;
}

}  // namespace preparation
