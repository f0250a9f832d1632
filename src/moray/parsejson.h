// Turning the MORAY training document into the CSV training file.
//
// The document's "RowsAlignedData.#.TrainingData" texts each hold, between a
// first and a last character that are dropped, a sequence of variable objects
// with "Dependentvariable" or "Independentvariable" (the column name),
// "Values" (one value per row) and "rows" (the row count, decimal text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/status.h"

namespace moraytraining {

// One variable object of the document, values taken as text.
struct Variable {
  bool has_dependent = false;
  std::string dependent;
  bool has_independent = false;
  std::string independent;
  std::vector<std::string> values;
  bool has_rows = false;
  long long rows = 0;  // "rows" as a decimal integer; other text gives 0
};

// The variable objects of every TrainingData text, in document order. A
// document that is not JSON gives none.
std::vector<Variable> ReadVariables(std::string_view jsonbytes);

// The CSV text: the header "Date" and the variable names in object order;
// then as many rows as the last "rows" value read, each starting with date
// and holding for every name the values of the first object of that name.
// A variable with fewer values than rows gets empty cells; rows past the last
// value of every variable are left out.
struct TrainingCsv {
  std::string text;
  std::string depvar;  // the last "Dependentvariable" read
};
TrainingCsv BuildTrainingCsv(const std::vector<Variable>& variables, const std::string& date);

// <folder>/<consumerid>.csv for topicid -999, else <folder>/<consumerid>_topicid<topicid>.csv.
std::string TrainingCsvPath(const std::string& folder, const std::string& consumerid, long long topicid);

struct ParsedJson {
  core::Status error;
  std::string csvfile;
  std::string depvar;
};

// Creates ./tarndata, writes the CSV file (created or truncated, rw for all
// before the umask) with today's date as MM/DD/YYYY, and returns its name and
// the dependent variable. A file that cannot be opened prints
// "parsejson - <error>" and still returns the name without error. A consumer
// id that is not a plain file name is refused with an error and nothing is
// written.
ParsedJson parsejson(std::string_view jsonbytes, const std::string& consumerid, long long topicid,
                     const std::string& folder);

}  // namespace moraytraining
