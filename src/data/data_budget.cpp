/*
 * Keeps one process-wide count of reserved bytes and checks each growth of a reservation against
 * the limit in force. Reservations add to that count under one mutex and subtract their share when
 * destroyed, so it stays the sum of the live shares. Only numbers are booked here: a caller
 * reserves first and allocates the data itself.
 */
#include "data/data_budget.h"

#include <malloc.h>
#include <unistd.h>

#include <mutex>

namespace base {
namespace {

std::mutex budget_mutex;
size_t limit_bytes = 0;  // 0: the default
size_t held_bytes = 0;

// The caller must hold budget_mutex, which is not recursive: calling DataLimit() from a locked
// section instead would deadlock.
size_t LimitLocked() { return limit_bytes != 0 ? limit_bytes : DefaultDataLimit(); }

}  // namespace

size_t DefaultDataLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // A machine that does not tell its memory is taken as one of 1 GiB.
  if (pages <= 0 || page_size <= 0) return size_t{1} << 28;
  return static_cast<size_t>(pages) / 4 * static_cast<size_t>(page_size);
}

void SetDataLimit(size_t bytes) {
  std::lock_guard lock(budget_mutex);
  limit_bytes = bytes;
}

size_t DataLimit() {
  std::lock_guard lock(budget_mutex);
  return LimitLocked();
}

size_t DataHeld() {
  std::lock_guard lock(budget_mutex);
  return held_bytes;
}

DataReservation::DataReservation() { MapLargeBlocksOnTheirOwn(); }

DataReservation::~DataReservation() {
  std::lock_guard lock(budget_mutex);
  held_bytes -= bytes_;
}

bool DataReservation::GrowTo(size_t bytes) {
  std::lock_guard lock(budget_mutex);
  if (bytes <= bytes_) return true;
  const size_t more = bytes - bytes_;
  const size_t limit = LimitLocked();
  // Subtracting instead of adding keeps size_t from wrapping, and the first test covers a limit
  // lowered below what is held. With limit 100 and 80 held, 30 more exceeds the 20 left and is
  // refused.
  if (held_bytes > limit || more > limit - held_bytes) return false;
  held_bytes += more;
  bytes_ = bytes;
  return true;
}

void ReturnFreedMemory() { ::malloc_trim(0); }

void MapLargeBlocksOnTheirOwn() {
  static std::once_flag once;
  std::call_once(once, [] { (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes)); });
}

std::string OverDataLimitText(const std::string& what_for, const DataReservation& own) {
  size_t limit = 0, held = 0;
  {
    std::lock_guard lock(budget_mutex);
    limit = LimitLocked();
    held = held_bytes - own.bytes();
  }
  return what_for + ": the training data needs more memory than the limit TARNMAXDATA=" + std::to_string(limit) +
         " bytes allows (other trainings hold " + std::to_string(held) + " bytes of it now)";
}

}  // namespace base
