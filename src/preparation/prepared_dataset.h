// A training dataset from a raw CSV file with empty cells and text columns:
// the file's rows as the families learn them, and the preparation that turns
// any raw row into those inputs.
//
// As for numeric files, the first column holds row labels and the column
// named by the dependent variable (core::FindName) the values to predict;
// every other column is a raw input. The dependent column must hold numbers:
// a row whose target is missing (preparation::IsMissingCell) is left out,
// before the split, and any other cell that is no number fails the load.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "data/dataset.h"
#include "preparation/preparation.h"

namespace preparation {

struct PreparedData {
  // The prepared rows, split as base::LoadDataFromCSVCol splits (the first
  // ceil(rows * split) kept rows train); labels are the label column's name
  // and then Preparation::InputNames. On failure data.error and data.cause
  // say why and nothing else is filled.
  base::Dataset data;
  Preparation preparation;  // learnt from the training rows
  std::string fieldnames;   // the label column's name, then the raw inputs', joined by ","
  size_t left_out = 0;      // rows without a target value
};

// Reads the file three times over its text (the columns' kinds and the rows
// with a target; what the training rows teach; the prepared rows), holding
// the text and the prepared rows, never the file's cells.
PreparedData LoadPreparedDataset(const std::string& filepath, const std::string& depvar, double split);

// Whether LoadPreparedDataset would find rows to learn from (it reads the
// file once and keeps no row): a dependent column of numbers and missing
// values with at least one number, and an input column.
bool ReadsRawFile(const std::string& filepath, const std::string& depvar);

}  // namespace preparation
