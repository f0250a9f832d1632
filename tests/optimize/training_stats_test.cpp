/*
 * Checks how a training CSV file becomes the statistics document that bounds an optimisation.
 * Readcsv drops the row labels and the dependent column and returns the header followed by the
 * data rows, all still as text. Getstats takes rows of that shape, turns the fields into numbers
 * and writes mean, minimum, maximum and spread per variable, with the spread as Getstd computes
 * it. The text it writes must be readable by ParseStatsDocument.
 */
#include "optimize/training_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "optimize/stats_document.h"
#include "support/temp_dir.h"

namespace tarnoptimize {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class ReadcsvTest : public testing::Test {
 protected:
  // Uses one file name, so a second call in a test replaces the earlier file; read the first
  // before writing again.
  std::string Write(const std::string& text) {
    std::string path = dir_.File("train.csv");
    testsupport::WriteText(path, text);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(ReadcsvTest, DropsDependentAndLabelColumnsFromEveryRecord) {
  std::string path = Write("id,a,Sales,b\nr1,1,10,2\nr2,3,20,4\n");
  CsvRows csv = Readcsv(path, "Sales");
  ASSERT_TRUE(csv.error.ok()) << csv.error.message();
  EXPECT_THAT(csv.rows, ElementsAre(ElementsAre("a", "b"), ElementsAre("1", "2"), ElementsAre("3", "4")));
}

TEST_F(ReadcsvTest, DependentColumnMatchesIgnoringCaseAsTrainingDoes) {
  std::string path = Write("id,a,SALES,b\nr1,1,10,2\n");
  CsvRows csv = Readcsv(path, "sales");
  ASSERT_TRUE(csv.error.ok()) << csv.error.message();
  EXPECT_THAT(csv.rows, ElementsAre(ElementsAre("a", "b"), ElementsAre("1", "2")));
}

// The column training took: an exact name before one that differs in case,
// and a byte-order mark is no part of the first name.
TEST_F(ReadcsvTest, DependentColumnIsTheOneTrainingTook) {
  // Both Sales and sales are present: the exact match, the fourth column, is dropped and Sales
  // stays as an input.
  std::string path = Write("id,Sales,a,sales,b\nr1,1,2,3,4\n");
  CsvRows csv = Readcsv(path, "sales");
  ASSERT_TRUE(csv.error.ok()) << csv.error.message();
  EXPECT_THAT(csv.rows, ElementsAre(ElementsAre("Sales", "a", "b"), ElementsAre("1", "2", "4")));
  // With the target in front, the id column behind it is still dropped, which leaves only a.
  path = Write("\xEF\xBB\xBF" "y,id,a\n3,r1,2\n");
  csv = Readcsv(path, "y");
  ASSERT_TRUE(csv.error.ok()) << csv.error.message();
  EXPECT_THAT(csv.rows, ElementsAre(ElementsAre("a"), ElementsAre("2")));
}

TEST_F(ReadcsvTest, MissingDependentColumnIsAnErrorNotColumnZero) {
  std::string path = Write("id,a,y,b\nr1,1,10,2\n");
  CsvRows csv = Readcsv(path, "sales");
  EXPECT_FALSE(csv.error.ok());
  // The flag tells a wrong column name from a file that cannot be read, where it stays false.
  EXPECT_TRUE(csv.missing_column);
  EXPECT_THAT(csv.error.message(), HasSubstr("no column named sales"));
  EXPECT_TRUE(csv.rows.empty());
}

TEST_F(ReadcsvTest, UnreadableOrMalformedFilesAreErrors) {
  CsvRows missing = Readcsv(dir_.File("absent.csv"), "y");
  EXPECT_FALSE(missing.error.ok());
  EXPECT_FALSE(missing.missing_column);
  EXPECT_THAT(missing.error.message(), HasSubstr("absent.csv"));

  CsvRows ragged = Readcsv(Write("id,a,y\nr1,1,2\nr2,1\n"), "y");
  EXPECT_FALSE(ragged.error.ok());
  EXPECT_THAT(ragged.error.message(), HasSubstr("line 3"));

  CsvRows unquoted = Readcsv(Write("id,a,y\nr1,\"1,2\n"), "y");
  EXPECT_FALSE(unquoted.error.ok());
}

TEST(Getstd, PopulationSpread) {
  // The squared deviations from 5 add up to 32, and 32 / 8 = 4 gives 2. Dividing by n - 1 would
  // give about 2.14, and 0 / 0 for the single value below.
  EXPECT_DOUBLE_EQ(Getstd({2, 4, 4, 4, 5, 5, 7, 9}, 5, 8), 2);
  EXPECT_DOUBLE_EQ(Getstd({3}, 3, 1), 0);
}

TEST(Getstats, StatisticsPerVariableInColumnOrder) {
  TextRows rows = {{"a", "b"}, {"1", "10"}, {"2", "x"}, {"6", "-4"}};
  auto doc = Getstats(rows, "y", 0, 10, 0, 1);
  ASSERT_TRUE(doc.ok()) << doc.message();
  // Before the first change the document keeps its own member order and
  // three-decimal numbers; an unreadable field counts as 0.
  const double mean_b = (10.0 + 0 - 4) / 3;
  // About 2.160 for a; for b the mean is 2 and the spread about 5.888. The unreadable "x" still
  // counts as one of the three values.
  const double std_a = Getstd({1, 2, 6}, 3, 3);
  const double std_b = Getstd({10, 0, -4}, mean_b, 3);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                R"({"DescriptiveStats":[{"Variable":"a","Mean":3.000,"Min":1.000,"Max":6.000,"STD":%.3f},)"
                R"({"Variable":"b","Mean":%.3f,"Min":-4.000,"Max":10.000,"STD":%.3f}],)"
                R"("Constraints":[{"Variable":"a","Min":1.000,"Max":6.000},{"Variable":"b","Min":-4.000,"Max":10.000}]})",
                std_a, mean_b, std_b);
  EXPECT_EQ(*doc, expected);
  EXPECT_TRUE(ParseStatsDocument(*doc).ok());
}

TEST(Getstats, NamesAreWrittenAsJsonTexts) {
  auto doc = Getstats({{"a\"<b"}, {"1"}}, "y", 0, 0, 0, 1);
  ASSERT_TRUE(doc.ok());
  // In this raw string the backslashes are part of the document: the quote is escaped and "<" is
  // written as a code point.
  EXPECT_THAT(*doc, HasSubstr(R"("Variable":"a\"\u003cb")"));
  EXPECT_TRUE(ParseStatsDocument(*doc).ok());
}

TEST(Getstats, HeaderWithoutDataRowsIsAnError) {
  auto doc = Getstats({{"a", "b"}}, "y", 0, 0, 0, 1);
  EXPECT_FALSE(doc.ok());
  EXPECT_THAT(doc.message(), HasSubstr("no data rows"));
}

}  // namespace
}  // namespace tarnoptimize
