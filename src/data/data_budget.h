// The process-wide budget of training data: what all trainings' datasets may
// hold at once (the numbers, row labels and the text being read), set from
// TARNMAXDATA. A training reserves its share while it reads its file and
// gives it back when its dataset is gone, so two large trainings side by side
// share one limit instead of doubling it.
#pragma once

#include <cstddef>
#include <string>

namespace base {

// The budget in bytes: by default a quarter of the machine's physical memory
// (DefaultDataLimit). SetDataLimit(0) restores the default.
size_t DefaultDataLimit();
void SetDataLimit(size_t bytes);
size_t DataLimit();
// The bytes all reservations hold now.
size_t DataHeld();

// One training's share of the budget, given back when it is destroyed.
class DataReservation {
 public:
  // The first reservation also has large blocks mapped on their own (see
  // MapLargeBlocksOnTheirOwn).
  DataReservation();
  DataReservation(const DataReservation&) = delete;
  DataReservation& operator=(const DataReservation&) = delete;
  ~DataReservation();

  // Grows this share to bytes in all; false, with the share unchanged, when
  // the budget cannot give that much besides what the others hold.
  bool GrowTo(size_t bytes);
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_ = 0;
};

// Gives the memory freed since (each thread's share of the allocator's) back
// to the system, so that a large training leaves no resident memory behind
// and the next step of a training finds it free whichever thread asks.
void ReturnFreedMemory();

// From now on every allocation of kOwnMappingBytes or more (a dataset's rows
// and columns, a family's values per row) is mapped from the system on its
// own and goes back to it when freed. Left to itself the allocator raises
// that threshold to the largest block freed so far and then serves such
// blocks from its heaps, where freed ones stay resident: on a large training
// that is hundreds of megabytes that nothing holds. Only where memory comes
// from changes, never what is computed.
inline constexpr size_t kOwnMappingBytes = size_t{1} << 20;
void MapLargeBlocksOnTheirOwn();

// The reason the dataset of what_for, whose share is own, is refused more: it
// names TARNMAXDATA, its value and what the other trainings hold.
std::string OverDataLimitText(const std::string& what_for, const DataReservation& own);

}  // namespace base
