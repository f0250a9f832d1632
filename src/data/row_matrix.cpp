/*
 * Stores equally wide rows of doubles in one realloc-managed buffer and copies, cuts, compares and
 * unpacks them. Row i starts at i * width_, so every operation depends on rows_ * width_ staying
 * within capacity_. Append is the path by which new rows enter, and Resize alone changes the
 * buffer's size, leaving the row count to its callers.
 */
#include "data/row_matrix.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace base {

RowMatrix::RowMatrix(const std::vector<std::vector<double>>& rows) {
  if (rows.empty()) return;
  Resize(rows.size() * rows.front().size());
  for (const std::vector<double>& row : rows) Append(row);
}

RowMatrix::RowMatrix(std::initializer_list<std::vector<double>> rows) {
  for (const std::vector<double>& row : rows) Append(row);
}

RowMatrix::RowMatrix(const RowMatrix& other) : width_(other.width_), rows_(other.rows_), uneven_(other.uneven_) {
  Resize(rows_ * width_);
  if (rows_ * width_ > 0) std::memcpy(values_.get(), other.values_.get(), rows_ * width_ * sizeof(double));
}

RowMatrix& RowMatrix::operator=(const RowMatrix& other) {
  // The copy is finished before the move, so a failed allocation leaves this matrix as it was.
  if (this != &other) *this = RowMatrix(other);
  return *this;
}

RowMatrix::RowMatrix(RowMatrix&& other) noexcept
    : values_(std::move(other.values_)),
      capacity_(other.capacity_),
      width_(other.width_),
      rows_(other.rows_),
      uneven_(other.uneven_) {
  // The buffer has moved away, so the counts must drop to 0 for the source to read as empty.
  other.capacity_ = other.width_ = other.rows_ = 0;
  other.uneven_ = false;
}

RowMatrix& RowMatrix::operator=(RowMatrix&& other) noexcept {
  values_ = std::move(other.values_);
  capacity_ = other.capacity_;
  width_ = other.width_;
  rows_ = other.rows_;
  uneven_ = other.uneven_;
  other.capacity_ = other.width_ = other.rows_ = 0;
  other.uneven_ = false;
  return *this;
}

void RowMatrix::Resize(size_t count) {
  if (count == capacity_) return;
  if (count == 0) {
    values_.reset();
    capacity_ = 0;
    return;
  }
  // On failure realloc leaves the old block alive and still owned by values_. On success the old
  // pointer is no longer valid, so it is released without being freed before the new one is
  // adopted.
  void* grown = std::realloc(values_.get(), count * sizeof(double));
  if (grown == nullptr) throw std::bad_alloc();
  (void)values_.release();
  values_.reset(static_cast<double*>(grown));
  capacity_ = count;
}

void RowMatrix::Append(std::span<const double> row) {
  if (rows_ == 0) width_ = row.size();
  if (row.size() != width_) uneven_ = true;
  const size_t used = rows_ * width_;
  // With width 3 the first row makes room for 192 values (64 rows); the 65th needs 195 and gets 2
  // * 192 + 192 = 576.
  if (used + width_ > capacity_) Resize(std::max(used + width_, 2 * capacity_ + 64 * width_));
  const size_t taken = std::min(row.size(), width_);
  double* at = values_.get() + used;
  std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(taken), at);
  // In a matrix of width 3, the row {1, 2} is stored as 1, 2, 0.
  std::fill(at + taken, at + width_, 0.0);
  ++rows_;
}

void RowMatrix::assign(size_t count, const std::vector<double>& row) {
  *this = RowMatrix();
  width_ = row.size();
  Resize(count * width_);
  for (size_t i = 0; i < count; ++i) Append(row);
}

// Needs first <= last <= size(), as the subtraction is unsigned. The uneven mark is carried over
// even if the odd row lies outside the slice.
RowMatrix RowMatrix::Slice(size_t first, size_t last) const {
  RowMatrix out;
  out.width_ = width_;
  out.rows_ = last - first;
  out.uneven_ = uneven_;
  out.Resize(out.rows_ * width_);
  if (out.rows_ * width_ > 0) {
    std::memcpy(out.values_.get(), values_.get() + first * width_, out.rows_ * width_ * sizeof(double));
  }
  return out;
}

void RowMatrix::KeepFirst(size_t rows) {
  // The minimum keeps a larger request from counting rows that were never written.
  rows_ = std::min(rows, rows_);
  Resize(rows_ * width_);
}

bool operator==(const RowMatrix& a, const RowMatrix& b) {
  // Widths matter only when rows exist, since an emptied matrix may keep its old width.
  if (a.rows_ != b.rows_ || a.uneven_ != b.uneven_ || (a.rows_ > 0 && a.width_ != b.width_)) return false;
  return std::equal(a.values_.get(), a.values_.get() + a.rows_ * a.width_, b.values_.get());
}

bool operator==(const RowMatrix& a, const std::vector<std::vector<double>>& b) {
  // An uneven matrix equals no list, because its cut or padded rows differ from those given.
  if (a.size() != b.size() || a.uneven_) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    const std::span<const double> row = a[i];
    if (!std::equal(row.begin(), row.end(), b[i].begin(), b[i].end())) return false;
  }
  return true;
}

namespace {

template <typename Rows>
std::vector<std::vector<double>> Lists(const Rows& rows) {
  std::vector<std::vector<double>> out;
  out.reserve(rows.size());
  for (const std::span<const double> row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

}  // namespace

std::vector<std::vector<double>> RowMatrix::ToLists() const { return Lists(*this); }
std::vector<std::vector<double>> RowsView::ToLists() const { return Lists(*this); }

}  // namespace base
