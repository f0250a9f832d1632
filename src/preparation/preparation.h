// What a training learns from the raw inputs of a CSV file with empty cells
// and text columns, and how it turns a raw row into the model's inputs.
//
// Each raw input column is numeric when every cell of the file's rows (those
// with a target, when a training reads them) that is not missing
// (preparation::IsMissingCell) reads as a number, else categorical.
// From the training rows only:
//   numeric: the fill value of a missing cell, the mean of the column's
//     numbers (0 when the training rows hold none);
//   categorical: its levels (cell texts, blanks around them dropped), at
//     most kMaxLevels, most frequent first (ties in the order first seen).
// A raw row becomes one model input per numeric column (its number, or the
// fill value when missing) and one indicator input per level of a
// categorical column (1 for the row's level, 0 for the others); a missing
// cell and a level the training rows did not hold (or one beyond the
// kMaxLevels most frequent) set every indicator of the column to 0.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace preparation {

inline constexpr size_t kMaxLevels = 32;

enum class ColumnKind { kNumeric, kCategorical };

struct InputColumn {
  std::string name;
  ColumnKind kind = ColumnKind::kNumeric;
  double fill = 0;                  // numeric columns
  std::vector<std::string> levels;  // categorical columns

  bool operator==(const InputColumn&) const = default;
};

// Whether a cell leaves its column numeric: a number or a missing value.
bool KeepsColumnNumeric(std::string_view cell);

class Preparation {
 public:
  Preparation() = default;
  explicit Preparation(std::vector<InputColumn> columns) : columns_(std::move(columns)) {}

  // Learns from rows of raw input cells (one per name, in order); the first
  // ntrain rows are the training rows (PreparationLearner row by row).
  static Preparation Learn(const std::vector<std::string>& names,
                           const std::vector<std::vector<std::string>>& rows, size_t ntrain);

  const std::vector<InputColumn>& columns() const { return columns_; }

  // The number of model inputs a raw row becomes.
  size_t width() const;
  // The model inputs' names: a numeric column's name, "name=level" for each
  // level of a categorical column.
  std::vector<std::string> InputNames() const;

  // The model inputs of one raw row. An error when the row holds another
  // number of cells than the preparation has columns, or when a numeric
  // column's cell is neither a number nor missing: "value 2 \"abc\" (input
  // size) is neither a number nor a missing value".
  core::Result<std::vector<double>> Apply(const std::vector<std::string_view>& cells) const;

  bool operator==(const Preparation&) const = default;

 private:
  std::vector<InputColumn> columns_;
};

// Learns a preparation from the training rows one at a time, the columns'
// kinds decided beforehand over every row of the file (KeepsColumnNumeric).
class PreparationLearner {
 public:
  PreparationLearner(const std::vector<std::string>& names, const std::vector<ColumnKind>& kinds);

  // One training row's raw input cells, one per column.
  void Add(const std::vector<std::string_view>& cells);
  Preparation Finish() &&;

 private:
  struct Level {
    size_t count = 0;
    size_t first = 0;  // the training row it was first seen in
  };
  struct Column {
    InputColumn column;
    double sum = 0;
    size_t numbers = 0;
    std::map<std::string, Level, std::less<>> levels;
  };
  std::vector<Column> columns_;
  size_t rows_ = 0;
};

}  // namespace preparation
