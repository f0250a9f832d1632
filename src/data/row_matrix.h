// Rows of input values held flat: one buffer, row after row, every row of the
// same width. A row is read as a span, so rows[i][j] reads value j of row i
// without a list per row. RowsView reads either such a matrix or a list of
// row lists (whose rows may differ in width) without copying them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace base {

// Iterates the rows of a list that answers rows by index (a span per row).
template <typename List, typename Row>
class RowIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Row;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Row;

  RowIterator() = default;
  RowIterator(const List* list, size_t at) : list_(list), at_(at) {}
  Row operator*() const { return (*list_)[at_]; }
  Row operator[](difference_type n) const { return (*list_)[at_ + static_cast<size_t>(n)]; }
  RowIterator& operator++() { return ++at_, *this; }
  RowIterator operator++(int) { return {list_, at_++}; }
  RowIterator& operator--() { return --at_, *this; }
  RowIterator operator--(int) { return {list_, at_--}; }
  RowIterator& operator+=(difference_type n) { return at_ += static_cast<size_t>(n), *this; }
  RowIterator& operator-=(difference_type n) { return at_ -= static_cast<size_t>(n), *this; }
  friend RowIterator operator+(RowIterator it, difference_type n) { return it += n; }
  friend RowIterator operator+(difference_type n, RowIterator it) { return it += n; }
  friend RowIterator operator-(RowIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const RowIterator& a, const RowIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const RowIterator& a, const RowIterator& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const RowIterator& a, const RowIterator& b) { return a.at_ <=> b.at_; }

 private:
  const List* list_ = nullptr;
  size_t at_ = 0;
};

class RowMatrix {
 public:
  using const_iterator = RowIterator<RowMatrix, std::span<const double>>;
  using value_type = std::span<const double>;

  RowMatrix() = default;
  // From a list of rows, which must all have the width of the first.
  RowMatrix(const std::vector<std::vector<double>>& rows);  // NOLINT(google-explicit-constructor): tests build from lists
  RowMatrix(std::initializer_list<std::vector<double>> rows);
  RowMatrix(const RowMatrix& other);
  RowMatrix& operator=(const RowMatrix& other);
  RowMatrix(RowMatrix&& other) noexcept;
  RowMatrix& operator=(RowMatrix&& other) noexcept;
  ~RowMatrix() = default;

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  // The values of each row (0 for a matrix without rows).
  size_t width() const { return width_; }

  std::span<const double> operator[](size_t i) const { return {values_.get() + i * width_, width_}; }
  std::span<double> operator[](size_t i) { return {values_.get() + i * width_, width_}; }
  std::span<const double> front() const { return (*this)[0]; }
  std::span<const double> back() const { return (*this)[rows_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_}; }

  // Appends a row; the first row sets the width. A row of another width
  // afterwards is a caller's fault: it is cut or padded with 0 to the width,
  // and the matrix counts as uneven from then on (the families refuse it as
  // rows of unequal width).
  void Append(std::span<const double> row);
  void push_back(std::span<const double> row) { Append(row); }
  void push_back(const std::vector<double>& row) { Append(row); }
  // count rows, each a copy of row, in place of the rows held.
  void assign(size_t count, const std::vector<double>& row);
  // The rows first..last-1 as a matrix of their own.
  RowMatrix Slice(size_t first, size_t last) const;
  // Keeps the first rows rows and gives the room of the others back.
  void KeepFirst(size_t rows);
  // The rows as lists, for code that keeps a list per row.
  std::vector<std::vector<double>> ToLists() const;

  // Every value, row after row (size() * width() of them).
  const double* data() const { return values_.get(); }
  // Whether a row of another width was appended (see Append).
  bool Uneven() const { return uneven_; }

  friend bool operator==(const RowMatrix& a, const RowMatrix& b);
  friend bool operator==(const RowMatrix& a, const std::vector<std::vector<double>>& b);

 private:
  struct Free {
    void operator()(double* values) const { std::free(values); }
  };
  // Room for count values. The buffer grows in place where the system can
  // (a large one is remapped, not copied), so that reading many rows never
  // holds two copies of them.
  void Resize(size_t count);

  std::unique_ptr<double[], Free> values_;
  size_t capacity_ = 0;  // values the buffer holds room for
  size_t width_ = 0;
  size_t rows_ = 0;
  bool uneven_ = false;
};

// Read-only rows of either store; the rows must outlive the view.
class RowsView {
 public:
  using const_iterator = RowIterator<RowsView, std::span<const double>>;
  using value_type = std::span<const double>;

  RowsView() = default;
  RowsView(const std::vector<std::vector<double>>& rows)  // NOLINT(google-explicit-constructor)
      : lists_(&rows), rows_(rows.size()) {}
  RowsView(const RowMatrix& rows)  // NOLINT(google-explicit-constructor)
      : flat_(rows.data()), width_(rows.width()), rows_(rows.size()), uneven_(rows.Uneven()) {}

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  std::span<const double> operator[](size_t i) const {
    if (lists_ != nullptr) return (*lists_)[i];
    return {flat_ + i * width_, width_};
  }
  std::span<const double> front() const { return (*this)[0]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_}; }
  // The rows as lists, for code that keeps a list per row.
  std::vector<std::vector<double>> ToLists() const;
  // Whether the rows are a matrix's that was given rows of unequal width.
  bool Uneven() const { return uneven_; }

 private:
  const std::vector<std::vector<double>>* lists_ = nullptr;
  const double* flat_ = nullptr;
  size_t width_ = 0;
  size_t rows_ = 0;
  bool uneven_ = false;
};

}  // namespace base
