// Training data from a CSV file, loaded by column and split into training and
// test rows, and test results written back as CSV.
//
// The first column is a row label (kept as text), the column whose header
// matches the dependent variable (the first of the same name, else the first
// whose name differs in letter case only) holds the values to predict, every
// other column is a numeric input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/data_budget.h"
#include "data/row_labels.h"
#include "data/row_matrix.h"

namespace base {

using Rows = std::vector<std::vector<double>>;
using Columns = std::vector<std::vector<double>>;

// The loaded dataset: each row's inputs are held once in a flat row store and
// once in a column. On failure error holds the reason and every other member
// is empty.
struct Dataset {
  Columns xcols;          // the training rows' inputs, one list per input column
  std::vector<double> y;  // every data row's dependent value
  RowMatrix XTrain;       // the first ntrain data rows' inputs, in column order
  std::vector<double> YTrain;
  RowMatrix XTest;    // the remaining rows' inputs
  Columns xtestcols;  // the test rows' inputs, one list per input column
  std::vector<double> YTest;
  // A failure is kResourceExhausted when the file needs more than the data
  // budget (data/data_budget.h) gives it.
  core::Status error;
  // On failure the whole reason for the operator's console: it names the
  // file and, as it applies, the line, the value or the header's columns
  // (error keeps the short fixed texts callers compare against).
  std::string cause;
  std::vector<std::string> labels;    // header names without the dependent column
  RowLabels thedates;                 // every data row's first field
  // The share of the process's data budget this dataset holds (shared by its
  // copies), given back when the last copy is gone.
  std::shared_ptr<DataReservation> reservation;
};

// Loads filepath, read block by block. The first ntrain = ceil(rows * split)
// rows, in file order, are the training rows, the rest the test rows. A
// missing dependent column, a file without usable rows, a value that is not a
// finite number ("nan" and "inf" are none), a malformed record or a row whose
// field count differs from the header fails the load; the two failures to
// reach the file also print a console line. What the dataset will hold is
// reserved from the data budget as the rows are read; a file that needs more
// than the budget gives fails before it is held (kResourceExhausted, its text
// naming TARNMAXDATA).
Dataset LoadDataFromCSVCol(const std::string& filepath, const std::string& depvar, double split);

// Writes test results: a header of labels, "Actuals" and "Predicted", then per
// row its label, its inputs, the actual and the predicted value. x is either
// rows of inputs or, when it holds exactly one list with one value per row,
// a single input column. Numbers take the shortest form of the 64-bit value
// when highPrecision is set, else of the 32-bit value. File errors are printed
// and returned.
core::Status SaveDataToCSVCol(const std::string& filepath, const Rows& x, const std::vector<double>& y,
                              bool highPrecision, const std::vector<double>& ypred,
                              const std::vector<std::string>& labels,
                              const std::vector<std::string>& thedates);
// The same for rows of a flat store, row i labelled thedates[first_label + i].
core::Status SaveDataToCSVCol(const std::string& filepath, const RowMatrix& x, const std::vector<double>& y,
                              bool highPrecision, const std::vector<double>& ypred,
                              const std::vector<std::string>& labels, const RowLabels& thedates,
                              size_t first_label);

}  // namespace base
