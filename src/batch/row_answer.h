// The answer of a batch prediction, written row by row: CSV with a header
// ("Row,<inputs>,Vantaprediction,Error") or one JSON document
//
//   {"Algokey":"k","Algo":"m","Rows":[
//   {"Row":1,"Vantaprediction":12.5},
//   {"Row":2,"Error":"value 2 \"x\" (input b) cannot be read as a number"}
//   ],"Predicted":1,"Refused":1,"Replaced":0}
//
// A replaced prediction (the target mean in place of an implausible value)
// carries "Replaced":true in JSON.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/input_rows.h"

namespace batch {

enum class RowFormat { kCsv, kJson };

// The Content-Type of an answer in format.
const char* ContentTypeOf(RowFormat format);

class RowAnswer {
 public:
  RowAnswer(RowFormat format, std::string algokey, std::string algo, std::vector<std::string> names)
      : format_(format), algokey_(std::move(algokey)), algo_(std::move(algo)), names_(std::move(names)) {}

  // Each appends its part of the answer to out.
  void Begin(std::string& out) const;
  void Predicted(const InputRow& row, double value, bool replaced, std::string& out);
  void Refused(const InputRow& row, const std::string& error, std::string& out);
  void End(std::string& out) const;

  size_t predicted() const { return predicted_; }
  size_t refused() const { return refused_; }
  size_t replaced() const { return replaced_; }

 private:
  void CsvCells(const InputRow& row, std::string& out) const;
  void JsonRowStart(const InputRow& row, std::string& out) const;

  RowFormat format_;
  std::string algokey_;
  std::string algo_;
  std::vector<std::string> names_;
  size_t predicted_ = 0;
  size_t refused_ = 0;
  size_t replaced_ = 0;
};

}  // namespace batch
