// A JSON body of rows to predict: one array whose elements are rows, each an
// array of numbers in the order of the model's inputs, or an object naming
// each input ({"a": 1.5, "b": 2}; other members are passed over):
//
//   [[1.5, 2], {"a": 3, "b": 4}]
//
// Elements are read one at a time, so the body is never held twice.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/input_rows.h"
#include "core/status.h"

namespace batch {

// A reader of body's rows (body must outlive it); an error when the body does
// not begin with an array. With no names (a record without Fieldnames) array
// rows are taken as they are and object rows are refused.
// With CellMode::kRawTexts a row's values may be numbers, texts or null (a
// missing value): its cells hold a number as written, a text's characters
// and "" for null, its values unread.
core::Result<std::unique_ptr<RowReader>> ReadJsonRows(std::string_view body, const std::vector<std::string>& names,
                                                      CellMode mode = CellMode::kNumbers);

}  // namespace batch
