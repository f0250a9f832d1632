#include "preparation/raw_table.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/files.h"
#include "data/csv.h"

namespace preparation {
namespace {

// Makes room in text for bytes in all, within reservation; false when the
// budget cannot give it.
bool Room(std::string& text, size_t bytes, base::DataReservation& reservation) {
  if (bytes <= text.capacity()) return true;
  const size_t grown = std::max(bytes, 2 * text.capacity());
  if (!reservation.GrowTo(grown)) return false;
  text.reserve(grown);
  return true;
}

}  // namespace

core::Result<RawRows> RawRows::Open(const std::string& path) {
  RawRows rows;
  rows.path_ = path;
  rows.reservation_ = std::make_shared<base::DataReservation>();
  const auto over_limit = [&] {
    return core::ResourceExhaustedError(base::OverDataLimitText(path, *rows.reservation_));
  };
  // A regular file's size is asked for at once: one beyond the budget is
  // refused before any of it is read.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= core::kMaxDataFileBytes &&
      !Room(rows.text_, static_cast<size_t>(info.st_size), *rows.reservation_)) {
    return over_limit();
  }
  RETURN_IF_ERROR(core::ReadFileBlocks(path, core::kMaxDataFileBytes, [&](std::string_view block) {
    if (!Room(rows.text_, rows.text_.size() + block.size(), *rows.reservation_)) return over_limit();
    rows.text_.append(block);
    return core::Status::Ok();
  }));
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
