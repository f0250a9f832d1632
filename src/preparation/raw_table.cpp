#include "preparation/raw_table.h"

#include "core/files.h"
#include "data/csv.h"

namespace preparation {

core::Result<RawTable> ReadRawTable(const std::string& path) {
  core::Result<std::string> text = core::ReadFileAtMost(path, core::kMaxDataFileBytes);
  if (!text.ok()) return text.status();
  algoutils::csv::Reader reader(*text);
  algoutils::csv::Record record;
  if (!reader.Next(&record)) {
    if (!reader.status().ok()) return core::Error(path + " " + reader.status().message());
    return core::Error(path + ": the file is empty, it has no header");
  }
  RawTable table;
  table.header = std::move(record.fields);
  while (reader.Next(&record)) {
    if (record.fields.size() != table.header.size()) {
      return core::Error(path + " line " + std::to_string(record.line) + ": " +
                         std::to_string(record.fields.size()) + " fields where the header has " +
                         std::to_string(table.header.size()));
    }
    table.rows.push_back(std::move(record.fields));
    table.lines.push_back(record.line);
  }
  if (!reader.status().ok()) return core::Error(path + " " + reader.status().message());
  return table;
}

}  // namespace preparation
