#include "preparation/raw_table.h"

#include "core/files.h"
#include "data/csv.h"

namespace preparation {

core::Result<RawRows> RawRows::Open(const std::string& path) {
  RawRows rows;
  rows.path_ = path;
  ASSIGN_OR_RETURN(rows.text_, core::ReadFileAtMost(path, core::kMaxDataFileBytes));
  algoutils::csv::Reader reader(rows.text_);
  algoutils::csv::Record record;
  if (!reader.Next(&record)) {
    if (!reader.status().ok()) return core::Error(path + " " + reader.status().message());
    return core::Error(path + ": the file is empty, it has no header");
  }
  rows.header_ = std::move(record.fields);
  return rows;
}

core::Status RawRows::ForEach(const RowVisitor& each) const {
  algoutils::csv::Reader reader(text_);
  algoutils::csv::Record record;
  (void)reader.Next(&record);  // the header, read by Open
  while (reader.Next(&record)) {
    if (record.fields.size() != header_.size()) {
      return core::Error(path_ + " line " + std::to_string(record.line) + ": " +
                         std::to_string(record.fields.size()) + " fields where the header has " +
                         std::to_string(header_.size()));
    }
    RETURN_IF_ERROR(each(record.fields, record.line));
  }
  if (!reader.status().ok()) return core::Error(path_ + " " + reader.status().message());
  return core::Status::Ok();
}

}  // namespace preparation
