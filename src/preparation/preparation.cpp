/*
 * Learns fill values and category levels from raw rows, then uses them to turn a row into model
 * inputs. The column kinds must be settled first; the learner then gathers sums and level counts
 * row by row, and Finish turns these into the columns that Apply reads. The width, the input names
 * and the applied values all follow the same column and level order, so a change to one must be
 * made in the others.
 */
#include "preparation/preparation.h"

#include <algorithm>
#include <map>

#include "core/blanks.h"
#include "preparation/cells.h"

namespace preparation {

bool KeepsColumnNumeric(std::string_view cell) {
  double value = 0;
  return IsMissingCell(cell) || ReadNumberCell(cell, &value);
}

// kinds is read at each position of names without a check, so it needs at least as many entries.
PreparationLearner::PreparationLearner(const std::vector<std::string>& names, const std::vector<ColumnKind>& kinds) {
  columns_.reserve(names.size());
  for (size_t c = 0; c < names.size(); ++c) columns_.push_back({.column = {.name = names[c], .kind = kinds[c]}});
}

void PreparationLearner::Add(const std::vector<std::string_view>& cells) {
  for (size_t c = 0; c < columns_.size(); ++c) {
    Column& column = columns_[c];
    // A missing cell enters neither the mean nor the levels, though its row still counts in rows_.
    if (IsMissingCell(cells[c])) continue;
    if (column.column.kind == ColumnKind::kNumeric) {
      double value = 0;
      if (ReadNumberCell(cells[c], &value)) {
        column.sum += value;
        ++column.numbers;
      }
      continue;
    }
    // An existing level is left as it is, so first keeps its earliest row. Letter case matters
    // here: "Red" and "red" are two levels.
    auto [at, added] = column.levels.try_emplace(std::string(core::WithoutBlanks(cells[c])), Level{0, rows_});
    ++at->second.count;
  }
  ++rows_;
}

// Moves the learnt columns out, so the learner is spent afterwards.
Preparation PreparationLearner::Finish() && {
  std::vector<InputColumn> columns;
  columns.reserve(columns_.size());
  for (Column& learnt : columns_) {
    InputColumn& column = learnt.column;
    if (column.kind == ColumnKind::kNumeric) {
      // Cells 2, NA and 3 give 5 / 2 = 2.5; the zero case avoids dividing by no numbers.
      column.fill = learnt.numbers == 0 ? 0 : learnt.sum / static_cast<double>(learnt.numbers);
    } else {
      std::vector<std::pair<std::string, Level>> levels(learnt.levels.begin(), learnt.levels.end());
      // A row adds at most one level per column, so no two levels share a first row and the order
      // is fully determined, even with an unstable sort.
      std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
      });
      if (levels.size() > kMaxLevels) levels.resize(kMaxLevels);
      for (auto& level : levels) column.levels.push_back(level.first);
    }
    columns.push_back(std::move(column));
  }
  return Preparation(std::move(columns));
}

Preparation Preparation::Learn(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& rows, size_t ntrain) {
  std::vector<ColumnKind> kinds(names.size(), ColumnKind::kNumeric);
  for (const auto& row : rows) {
    for (size_t c = 0; c < names.size(); ++c) {
      // Rows past ntrain count too: text found only there would otherwise make Apply fail on a
      // numeric column.
      if (!KeepsColumnNumeric(row[c])) kinds[c] = ColumnKind::kCategorical;
    }
  }
  PreparationLearner learner(names, kinds);
  for (size_t r = 0; r < ntrain && r < rows.size(); ++r) {
    learner.Add(std::vector<std::string_view>(rows[r].begin(), rows[r].end()));
  }
  return std::move(learner).Finish();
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
      // Starts as the fill value, which stays when the cell is missing because the read below is
      // then skipped.
      double value = column.fill;
      if (!missing && !ReadNumberCell(cells[c], &value)) {
        return core::Error("value " + std::to_string(c + 1) + " \"" + std::string(core::WithoutBlanks(cells[c])) +
                           "\" (input " + column.name + ") is neither a number nor a missing value");
      }
      inputs.push_back(value);
      continue;
    }
    const std::string_view level = core::WithoutBlanks(cells[c]);
    // With levels red and blue, "blue" gives 0, 1 and an unknown "green" gives 0, 0.
    for (const std::string& known : column.levels) inputs.push_back(!missing && known == level ? 1.0 : 0.0);
  }
  return inputs;
}

}  // namespace preparation
