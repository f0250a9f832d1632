/*
 * Reads a JSON array of rows without parsing it as a whole: Next cuts one element's text off the
 * body, tests its depth and parses only that piece. Read then takes the values from an array by
 * position or from an object by name, and Take passes each to Number or RawText by mode. A bad
 * element spoils only its own row, while broken structure between elements yields one last error
 * row. The body and the names must outlive the reader.
 */
#include "batch/json_rows.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/json_depth.h"
#include "core/json_scan.h"

namespace batch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class JsonRows final : public RowReader {
 public:
  JsonRows(std::string_view rest, const std::vector<std::string>& names, CellMode mode)
      : rest_(rest), names_(names), mode_(mode) {}

  // True also comes with a refused row, so a caller has to look at row.error; false means that no
  // more rows follow.
  bool Next(InputRow& row) override {
    if (done_) return false;
    SkipBlanks();
    // No comma is expected before the first element. After a later comma, "]" no longer ends the
    // rows but is taken as the start of an element.
    if (!first_) {
      // Between elements: "," or the array's end.
      if (!rest_.empty() && rest_.front() == ',') {
        rest_.remove_prefix(1);
        SkipBlanks();
      } else if (!rest_.empty() && rest_.front() == ']') {
        done_ = true;
        return false;
      } else {
        return Stop(row, "a \",\" or the end of the rows is missing after row " + std::to_string(count_));
      }
    } else if (!rest_.empty() && rest_.front() == ']') {
      done_ = true;
      return false;
    }
    first_ = false;
    // The search starts at position 0, so the end it gives is also the element's length.
    const std::optional<size_t> length = core::json::ValueEnd(rest_, 0);
    if (!length) {
      return Stop(row, "the rows end before row " + std::to_string(count_ + 1) + " is complete");
    }
    const std::string_view element = rest_.substr(0, *length);
    // Taken off before the element is judged, so that after a refused row the next call goes on
    // behind it.
    rest_.remove_prefix(*length);
    Begin(row);
    // The parser walks a row by recursion: a row nested too deep is refused unread.
    if (!core::json::NestsWithin(element)) {
      row.error = "the row is nested deeper than " + std::to_string(core::json::kMaxNestingDepth) + " levels";
      return true;
    }
    // With exceptions off, invalid JSON gives a discarded value, which is neither array nor
    // object, so Read refuses it in its last branch.
    Read(nlohmann::json::parse(element, nullptr, /*allow_exceptions=*/false), row);
    return true;
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
  }
  // The caller may pass the same row again, so everything from the last call is cleared. Refused
  // rows are counted too.
  void Begin(InputRow& row) {
    row.number = ++count_;
    row.error.clear();
    row.values.clear();
    row.cells.clear();
  }
  // A row that tells why the rest of the body cannot be read, and no more rows.
  bool Stop(InputRow& row, std::string why) {
    // The error row itself is returned with true; done_ makes the following call return false.
    done_ = true;
    Begin(row);
    row.error = std::move(why);
    return true;
  }

  void Read(const nlohmann::json& element, InputRow& row) {
    if (element.is_array()) {
      // Without names the number of inputs is unknown, so an array of any length is accepted.
      if (!names_.empty() && element.size() != names_.size()) {
        row.error = "the row holds " + std::to_string(element.size()) + " values, the model takes " +
                    std::to_string(names_.size());
        return;
      }
      // Filled before any value is judged, so a refused row still shows all its texts. In raw mode
      // RawText adds the cells itself, and filling them here would double them.
      if (mode_ == CellMode::kNumbers) {
        for (const nlohmann::json& value : element) row.cells.push_back(value.dump());
      }
      for (size_t j = 0; j < element.size(); ++j) {
        if (!Take(element[j], j, row)) return;
      }
    } else if (element.is_object()) {
      if (names_.empty()) {
        row.error = "the model's record names no inputs (Fieldnames): send the row as an array";
        return;
      }
      if (mode_ == CellMode::kNumbers) {
        // Going through the names puts the cells in the model's order and passes over other
        // members. A missing input gets an empty text here and is refused in the loop below.
        for (const std::string& name : names_) {
          auto member = element.find(name);
          row.cells.push_back(member == element.end() ? "" : member->dump());
        }
      }
      for (size_t j = 0; j < names_.size(); ++j) {
        auto member = element.find(names_[j]);
        if (member == element.end()) {
          row.error = "the row names no input " + names_[j];
          return;
        }
        if (!Take(*member, j, row)) return;
      }
    } else {
      row.error = "the row is neither an array of values nor an object naming the inputs";
    }
  }

  bool Number(const nlohmann::json& value, size_t input, InputRow& row) {
    // A quoted number such as "5" is a text in JSON and is refused here, while RawText accepts it.
    if (value.is_number() && std::isfinite(value.get<double>())) {
      row.values.push_back(value.get<double>());
      return true;
    }
    return Refuse(value, input, value.is_number() ? "is not a finite number" : "is not a number", row);
  }

  // False, with the row's error naming the value, its input and problem.
  bool Refuse(const nlohmann::json& value, size_t input, const char* problem, InputRow& row) const {
    // For inputs a and b, a text abc in second place gives: value 2 "abc" (input b) is not a
    // number.
    row.error = "value " + std::to_string(input + 1) + " " + value.dump();
    if (input < names_.size()) row.error += " (input " + names_[input] + ")";
    row.error += std::string(" ") + problem;
    return false;
  }

  bool Take(const nlohmann::json& value, size_t input, InputRow& row) {
    return mode_ == CellMode::kRawTexts ? RawText(value, input, row) : Number(value, input, row);
  }

  // A raw value's text: a number as written, a text's characters, "" for null.
  bool RawText(const nlohmann::json& value, size_t input, InputRow& row) {
    // get gives the characters alone, where dump would add quotes and escapes.
    if (value.is_string()) {
      row.cells.push_back(value.get<std::string>());
    } else if (value.is_null()) {
      row.cells.emplace_back();
    } else if (value.is_number()) {
      row.cells.push_back(value.dump());
    } else {
      return Refuse(value, input, "is neither a number, a text nor null", row);
    }
    return true;
  }

  std::string_view rest_;
  const std::vector<std::string>& names_;
  CellMode mode_;
  bool first_ = true;
  bool done_ = false;
  size_t count_ = 0;
};

}  // namespace

core::Result<std::unique_ptr<RowReader>> ReadJsonRows(std::string_view body, const std::vector<std::string>& names,
                                                      CellMode mode) {
  while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
  // Only the opening is tested here; trouble further on shows up as an error row from Next.
  if (body.empty() || body.front() != '[')
    return core::Error("the body does not begin with an array of rows");
  body.remove_prefix(1);
  return std::unique_ptr<RowReader>(std::make_unique<JsonRows>(body, names, mode));
}

}  // namespace batch
