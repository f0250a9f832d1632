// A CSV body of rows to predict: a header line naming the columns, then one
// line per row, cells separated by "," (not quoted). The header must name
// each of the model's inputs once; other columns (a date, the label) are
// passed over. Blank lines are skipped; "\r\n" ends a line as "\n" does.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/input_rows.h"
#include "core/status.h"

namespace batch {

// A reader of body's rows (body must outlive it); an error when the header
// is missing or does not name every input of names once. With
// CellMode::kRawTexts a row's cells are left as texts (an empty cell is
// one), its values unread.
core::Result<std::unique_ptr<RowReader>> ReadCsvRows(std::string_view body, const std::vector<std::string>& names,
                                                     CellMode mode = CellMode::kNumbers);

}  // namespace batch
