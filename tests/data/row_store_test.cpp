/*
 * Fills a matrix and a label store item by item or from nested vectors and compares them with
 * those vectors, which serve as the reference. ManyRows builds values that encode their position,
 * so a row or column out of place shows as a wrong number. The matrix is then copied, sliced, cut
 * and moved from, and the views are read over both kinds of store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/row_labels.h"
#include "data/row_matrix.h"

namespace {

using base::RowLabels;
using base::RowMatrix;
using base::RowsView;
using Lists = std::vector<std::vector<double>>;

// Many rows, so that the store grows several times while they arrive.
Lists ManyRows(int n, int width) {
  Lists rows;
  for (int r = 0; r < n; ++r) {
    std::vector<double> row;
    // Row 4321, column 2 becomes 432100 + 2 + 0.25 = 432102.25. Quarters are exact in binary, so
    // the tests can compare with plain equality.
    for (int c = 0; c < width; ++c) row.push_back(r * 100.0 + c + 0.25);
    rows.push_back(row);
  }
  return rows;
}

TEST(RowMatrix, HoldsRowsInOrderThroughGrowthCopiesSlicesAndTruncation) {
  const Lists rows = ManyRows(5000, 3);
  RowMatrix m;
  for (const auto& row : rows) m.Append(row);
  ASSERT_EQ(m.size(), 5000u);
  EXPECT_EQ(m.width(), 3u);
  EXPECT_FALSE(m.Uneven());
  EXPECT_EQ(m, rows);
  EXPECT_EQ(m[4321][2], 432102.25);
  EXPECT_EQ(m.ToLists(), rows);

  const RowMatrix copy = m;
  EXPECT_EQ(copy, m);
  const RowMatrix tail = m.Slice(4000, 5000);
  EXPECT_EQ(tail, Lists(rows.begin() + 4000, rows.end()));
  m.KeepFirst(4000);
  EXPECT_EQ(m, Lists(rows.begin(), rows.begin() + 4000));
  EXPECT_EQ(copy.size(), 5000u);  // copies own their values

  RowMatrix moved = std::move(m);
  EXPECT_EQ(moved.size(), 4000u);
  EXPECT_TRUE(m.empty());  // NOLINT(bugprone-use-after-move): a moved-from store is empty
}

TEST(RowMatrix, RowsOfAnotherWidthMakeItUnevenAndNotEqualToTheLists) {
  const Lists ragged = {{1, 2}, {3}, {4, 5, 6}};
  const RowMatrix m(ragged);
  EXPECT_TRUE(m.Uneven());
  EXPECT_EQ(m.width(), 2u);
  // The first row sets the width of 2: {3} is filled up with a 0, and the 6 of the last row is
  // dropped. The matrix therefore differs from the lists it was built from.
  EXPECT_EQ(m.ToLists(), (Lists{{1, 2}, {3, 0}, {4, 5}}));
  EXPECT_FALSE(m == ragged);
  EXPECT_TRUE(RowsView(m).Uneven());
  EXPECT_FALSE(RowsView(ragged).Uneven());  // a view of lists keeps their own widths
  EXPECT_EQ(RowsView(ragged)[1].size(), 1u);
}

TEST(RowMatrix, ViewsReadBothStoresAlike) {
  const Lists rows = ManyRows(7, 4);
  const RowMatrix m(rows);
  for (const RowsView view : {RowsView(rows), RowsView(m)}) {
    ASSERT_EQ(view.size(), 7u);
    size_t r = 0;
    for (const std::span<const double> row : view) {
      EXPECT_EQ(std::vector<double>(row.begin(), row.end()), rows[r]) << r;
      ++r;
    }
    EXPECT_EQ(view.ToLists(), rows);
  }
}

TEST(RowLabels, HoldsEveryLabelInOrderIncludingEmptyAndLongOnes) {
  const std::vector<std::string> labels = {"r1", "", std::string(300, 'x'), "Mon \"1\"", " Tue "};
  RowLabels held;
  for (const std::string& label : labels) held.push_back(label);
  ASSERT_EQ(held.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(held[i], labels[i]) << i;
  EXPECT_EQ(held, labels);
  EXPECT_EQ(held.ToStrings(), labels);
  EXPECT_EQ(RowLabels(labels), held);
  // Dropping the last label must be enough to make the two unequal.
  EXPECT_FALSE(held == std::vector<std::string>(labels.begin(), labels.end() - 1));
}

}  // namespace
