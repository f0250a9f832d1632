// The training data an optimisation draws its bounds from: the training CSV
// without its dependent and label columns, and the statistics document built
// from it.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace tarnoptimize {

using TextRows = std::vector<std::vector<std::string>>;

struct CsvRows {
  core::Status error;
  // The file was read but names no dependent column; the caller answers this
  // to the client rather than with an empty body.
  bool missing_column = false;
  TextRows rows;  // the header names first, then the data rows
};

// Reads the CSV file and drops, from every record including the header, the
// dependent column (the header training took for depvar: core::FindName)
// and then the first remaining field (the row label). A file that cannot be
// read, a malformed record, a record whose field count differs from the
// header's, or no column named depvar is an error.
CsvRows Readcsv(const std::string& filename, const std::string& depvar);

// Population standard deviation of values around mean: sqrt(sum of squared
// deviations / count).
double Getstd(const std::vector<double>& values, double mean, size_t count);

// The statistics document of rows (header first), in column order:
// {"DescriptiveStats":[{"Variable","Mean","Min","Max","STD"}...],
//  "Constraints":[{"Variable","Min","Max"}...]} with numbers written "%.3f";
// a field that does not read as a number counts as 0. Prints each variable's
// name, min, max and STD. Rows without any data row are an error. The last
// four parameters are accepted for the callers' sake and not used.
core::Result<std::string> Getstats(const TextRows& rows, const std::string& depvar, int stretch, int epsilon,
                                   int usedeploy, int ctype);

}  // namespace tarnoptimize
