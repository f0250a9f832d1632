/*
 * Checks loading a training set from a CSV file, saving predictions to one, and the memory budget
 * that loading draws on. DatasetTest writes text into a temporary folder and loads it; a Dataset
 * then holds the same inputs by row and by column, split into training and test parts, or an error
 * and empty results. SaveTest compares saved files with the expected text and loads some of them
 * again. BlockTest loads a file of many blocks, and DataBudgetTest sets a limit shared by all
 * datasets, which it has to reset.
 */
#include "data/dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/data_budget.h"
#include "support/temp_dir.h"

namespace {

using base::Dataset;
using base::LoadDataFromCSVCol;
using base::SaveDataToCSVCol;
using testing::HasSubstr;

// Date,a,b,Y with n rows: a = i, b = 10 * i, Y = 100 + i.
std::string TenColumnsText(int n) {
  std::string text = "Date,a,b,Y\n";
  for (int i = 1; i <= n; ++i) {
    // The day is not held to a month's length: labels are plain text, so a larger n gives labels
    // such as 2020-01-600.
    text += "2020-01-" + std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(10 * i) + "," +
            std::to_string(100 + i) + "\n";
  }
  return text;
}

// Every data row's inputs, the training rows and then the test rows.
base::Rows AllRows(const Dataset& d) {
  base::Rows rows = d.XTrain.ToLists();
  for (const auto row : d.XTest) rows.emplace_back(row.begin(), row.end());
  return rows;
}

void ExpectAllEmpty(const Dataset& d) {
  EXPECT_TRUE(d.xcols.empty());
  EXPECT_TRUE(d.y.empty());
  EXPECT_TRUE(d.XTrain.empty());
  EXPECT_TRUE(d.YTrain.empty());
  EXPECT_TRUE(d.XTest.empty());
  EXPECT_TRUE(d.xtestcols.empty());
  EXPECT_TRUE(d.YTest.empty());
  EXPECT_TRUE(d.labels.empty());
  EXPECT_TRUE(d.thedates.empty());
}

class DatasetTest : public testing::Test {
 protected:
  // Each call replaces the file at path_, so one test can load many texts in turn.
  Dataset Load(const std::string& text, const std::string& depvar, double split = 0.75) {
    testsupport::WriteText(path_, text);
    return LoadDataFromCSVCol(path_, depvar, split);
  }
  testsupport::TempDir dir_;
  // Must stay below dir_: members are initialised in the order of their declaration, and this one
  // asks dir_ for its name.
  std::string path_ = dir_.File("data.csv");
};

// Three quarters of ten rows is 7.5, which is rounded up to 8. The header's "Y" is found though
// "y" is asked for.
TEST_F(DatasetTest, SplitsTenRowsIntoEightAndTwo) {
  Dataset d = Load(TenColumnsText(10), "y");
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Date", "a", "b"}));
  ASSERT_EQ(AllRows(d).size(), 10u);
  ASSERT_EQ(d.XTrain.size(), 8u);
  ASSERT_EQ(d.XTest.size(), 2u);
  EXPECT_EQ(d.YTrain.size(), 8u);
  EXPECT_EQ(d.YTest.size(), 2u);
  ASSERT_EQ(d.xcols.size(), 2u);
  ASSERT_EQ(d.xtestcols.size(), 2u);
  for (int i = 0; i < 10; ++i) {
    const double v = i + 1;
    EXPECT_EQ(AllRows(d)[i], (std::vector<double>{v, 10 * v}));
    EXPECT_EQ(d.y[i], 100 + v);
    EXPECT_EQ(d.thedates[i], "2020-01-" + std::to_string(i + 1));
    if (i < 8) {
      EXPECT_EQ(d.XTrain.ToLists()[i], (std::vector<double>{v, 10 * v}));
      EXPECT_EQ(d.YTrain[i], d.y[i]);
      EXPECT_EQ(d.xcols[0][i], v);
      EXPECT_EQ(d.xcols[1][i], 10 * v);
    } else {
      // Test rows count from 0 again, so the ninth data row, i = 8, is test row 0.
      EXPECT_EQ(d.XTest.ToLists()[i - 8], (std::vector<double>{v, 10 * v}));
      EXPECT_EQ(d.YTest[i - 8], d.y[i]);
      EXPECT_EQ(d.xtestcols[0][i - 8], v);
      EXPECT_EQ(d.xtestcols[1][i - 8], 10 * v);
    }
  }
}

TEST_F(DatasetTest, DependentColumnMayStandAnywhere) {
  // The target stands between two inputs, so q has to move up to become the second input; labels
  // keeps the name of the first column in front of the input names.
  Dataset d = Load("when,p,Sales,q\nmon,1,5,2\ntue,3,6,4\n", "SALES", 0.5);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  EXPECT_EQ(d.labels, (std::vector<std::string>{"when", "p", "q"}));
  EXPECT_EQ(AllRows(d), (base::Rows{{1, 2}, {3, 4}}));
  EXPECT_EQ(d.y, (std::vector<double>{5, 6}));
  EXPECT_EQ(d.xcols, (base::Columns{{1}, {2}}));
  EXPECT_EQ(d.xtestcols, (base::Columns{{3}, {4}}));
}

TEST_F(DatasetTest, TrainingRowsAreRoundedUp) {
  struct Case {
    int rows;
    double split;
    size_t ntrain;
  };
  // Whole products stay as they are, 4 * 0.75 = 3, and fractions go up: 3 * 0.5 = 1.5 gives 2 and
  // 7 * 0.1 = 0.7 gives 1.
  constexpr Case cases[] = {{10, 0.75, 8}, {4, 0.75, 3}, {1, 0.75, 1}, {3, 0.5, 2},
                            {5, 0.0, 0},   {5, 1.0, 5},  {7, 0.1, 1}};
  for (const Case& c : cases) {
    Dataset d = Load(TenColumnsText(c.rows), "Y", c.split);
    ASSERT_TRUE(d.error.ok()) << d.error.message();
    EXPECT_EQ(d.XTrain.size(), c.ntrain) << c.rows << " rows, split " << c.split;
    EXPECT_EQ(d.YTrain.size(), c.ntrain);
    EXPECT_EQ(d.XTest.size(), c.rows - c.ntrain);
    // With a split of 0 there are no training rows, yet xcols still has an empty list for the
    // first input; with a split of 1 the same holds for xtestcols.
    EXPECT_EQ(d.xcols[0].size(), c.ntrain);
    EXPECT_EQ(d.xtestcols[0].size(), c.rows - c.ntrain);
  }
}

TEST_F(DatasetTest, QuotingCrlfAndEmptyLines) {
  // Empty lines make no rows. A number may be quoted, signed or written with an exponent, while a
  // label keeps its blanks, as in " Tue ".
  const std::string text =
      "\"Day, local\",a,\"Y\"\r\n"
      "\r\n"
      "\"Mon \"\"1\"\"\",\"1.5\",2\r\n"
      " Tue ,-3e2,+4\r\n"
      "\r\n";
  Dataset d = Load(text, "y", 1.0);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Day, local", "a"}));
  EXPECT_EQ(d.thedates, (std::vector<std::string>{"Mon \"1\"", " Tue "}));
  EXPECT_EQ(AllRows(d), (base::Rows{{1.5}, {-300}}));
  EXPECT_EQ(d.y, (std::vector<double>{2, 4}));
}

TEST_F(DatasetTest, FailuresLeaveEveryResultEmpty) {
  struct Case {
    const char* name;
    std::string text;
    std::string depvar;
    std::vector<std::string> error_parts;
  };
  // Three different causes share this text; the cause field, checked further down, tells them
  // apart.
  const std::string no_examples = "ERROR: Training set has no valid examples (either for x or y or both)";
  const Case cases[] = {
      {"unknown dependent variable", TenColumnsText(3), "Z", {"ERROR: Dependent variable not found"}},
      {"header only", "Date,a,b,Y\n", "Y", {no_examples}},
      {"dependent names the label column", "Date,a,Y\nmon,1,2\n", "date", {no_examples}},
      {"no input column", "Date,Y\nmon,1\ntue,2\n", "Y", {no_examples}},
      {"not a number", "Date,a,Y\nmon,1,2\ntue,abc,3\n", "Y", {"line 3", "\"abc\"", "column \"a\""}},
      {"blank around a number", "Date,a,Y\nmon, 1,2\n", "Y", {"line 2", "\" 1\""}},
      {"out of range", "Date,a,Y\nmon,1e999,2\n", "Y", {"line 2", "\"1e999\"", "out of range"}},
      {"short row", "Date,a,Y\nmon,1,2\n\ntue,3\nwed,4,5\n", "Y", {"line 4", "2 fields", "header has 3"}},
      {"long row", "Date,a,Y\nmon,1,2,9\n", "Y", {"line 2", "4 fields", "header has 3"}},
      {"malformed quote", "Date,a,Y\nmon,1,2\ntue,\"3,4\n", "Y", {"line 3", "missing closing quote"}},
      {"empty file", "", "Y", {"empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dataset d = Load(c.text, c.depvar);
    ASSERT_FALSE(d.error.ok());
    for (const std::string& part : c.error_parts) EXPECT_THAT(d.error.message(), HasSubstr(part));
    ExpectAllEmpty(d);
  }
}

TEST_F(DatasetTest, ExactErrorTextsHaveNoFileContext) {
  EXPECT_EQ(Load(TenColumnsText(2), "nope").error.message(), "ERROR: Dependent variable not found");
  EXPECT_EQ(Load("Date,a,Y\n\n", "Y").error.message(),
            "ERROR: Training set has no valid examples (either for x or y or both)");
}

TEST_F(DatasetTest, MissingFileIsPrintedAndReturned) {
  // The failure is reported twice, by a line on stdout and in d.error, and both must carry the
  // same text.
  testing::internal::CaptureStdout();
  Dataset d = LoadDataFromCSVCol(dir_.File("absent.csv"), "Y", 0.75);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(d.error.message(), HasSubstr("absent.csv: no such file or directory"));
  EXPECT_EQ(out, "ERROR:  " + d.error.message() + "\n");
  ExpectAllEmpty(d);
}

TEST_F(DatasetTest, UnreadableFileIsPrintedAsOpeningError) {
  // A folder can be examined but not read as a file.
  testing::internal::CaptureStdout();
  Dataset d = LoadDataFromCSVCol(dir_.path().string(), "Y", 0.75);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(d.error.ok());
  // The prefix differs from the one for a missing file: here the path exists and it is the reading
  // that fails.
  EXPECT_EQ(out, "ERROR Opening File:  " + d.error.message() + "\n");
  ExpectAllEmpty(d);
}

// A header of the same name wins over one that differs in letter case only;
// among equals the first wins, and every other column is an input.
TEST_F(DatasetTest, ExactHeaderBeforeOneThatDiffersInCase) {
  struct Case {
    const char* header;
    const char* depvar;
    double y;
    std::vector<double> x;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"Date,y,a,Y", "Y", 3, {1, 2}, {"Date", "y", "a"}},  // the exact match stands after another
      {"Date,y,a,Y", "y", 1, {2, 3}, {"Date", "a", "Y"}},
      {"Date,Y,a,y", "Y", 1, {2, 3}, {"Date", "a", "y"}},
      {"Date,Y,a,Y", "Y", 1, {2, 3}, {"Date", "a", "Y"}},  // the first of two exact matches
      {"Date,y,a,Y", "A", 2, {1, 3}, {"Date", "y", "Y"}},  // no exact match: letter case ignored
      {"Date,Sales,SALES,b", "sales", 1, {2, 3}, {"Date", "SALES", "b"}},  // the first of those
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " / " + c.depvar);
    // The one data row is mon,1,2,3, so a value tells its column: y = 3 means that the last column
    // was taken, and x lists the others in file order.
    Dataset d = Load(std::string(c.header) + "\nmon,1,2,3\n", c.depvar, 1.0);
    ASSERT_TRUE(d.error.ok()) << d.error.message();
    EXPECT_EQ(d.y, (std::vector<double>{c.y}));
    EXPECT_EQ(AllRows(d), (base::Rows{c.x}));
    EXPECT_EQ(d.labels, c.labels);
    EXPECT_EQ(d.thedates.size(), 1u);  // no data row is lost to the header walk
  }
}

// A byte-order mark before the header belongs to no column name.
TEST_F(DatasetTest, ByteOrderMarkIsNoPartOfTheFirstName) {
  Dataset d = Load("\xEF\xBB\xBF" "Date,a,y\nmon,1,2\n", "y", 1.0);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  // This comparison would fail if the three bytes of the mark were left in front of "Date".
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Date", "a"}));
  // The first column is found by its plain name.
  EXPECT_EQ(Load("\xEF\xBB\xBF" "Date,a,y\nmon,1,2\n", "date").cause,
            path_ + ": the dependent variable \"date\" names the first column, which holds row labels");
}

TEST_F(DatasetTest, DependentColumnMatchesWhateverTheCaseOfItsLetters) {
  // "Ärger" in the header, "ärger" and "ÄRGER" in the request.
  for (const char* depvar : {"\xC3\xA4rger", "\xC3\x84RGER"}) {
    SCOPED_TRACE(depvar);
    Dataset d = Load("Date,a,\xC3\x84rger\nmon,1,2\ntue,3,4\n", depvar, 1.0);
    ASSERT_TRUE(d.error.ok()) << d.error.message();
    EXPECT_EQ(d.y, (std::vector<double>{2, 4}));
  }
}

// Where error gives one text for a header without rows, a target in the label column and a file
// without inputs, cause names each of them. The spellings of nan and infinity below are refused as
// unreadable, while 1e999 is a number that is out of range.
TEST_F(DatasetTest, FailuresNameTheirCauseForTheConsole) {
  struct Case {
    const char* name;
    std::string text;
    std::string depvar;
    std::string cause;  // after the file's path
  };
  // In the label-column case the target is quoted as requested, "date"; in the case without inputs
  // it is quoted as the header spells it, "Y" for a request of "y".
  const Case cases[] = {
      {"unknown dependent variable", TenColumnsText(3), "Z",
       ": no column \"Z\" in the header, whose columns are \"Date\", \"a\", \"b\", \"Y\""},
      {"header only", "Date,a,b,Y\n", "Y", ": no data rows below the header"},
      {"dependent names the label column", "Date,a,Y\nmon,1,2\n", "date",
       ": the dependent variable \"date\" names the first column, which holds row labels"},
      {"no input column", "Date,Y\nmon,1\n", "y", ": no input column besides the row labels and \"Y\""},
      {"not a number", "Date,a,Y\nmon,1,2\ntue,abc,3\n", "Y",
       " line 3: cannot read \"abc\" in column \"a\" as a number"},
      {"nan input", "Date,a,Y\nmon,1,2\ntue,nan,3\n", "Y", " line 3: cannot read \"nan\" in column \"a\" as a number"},
      {"NaN target", "Date,a,Y\nmon,1,NaN\n", "Y", " line 2: cannot read \"NaN\" in column \"Y\" as a number"},
      {"inf input", "Date,a,Y\nmon,inf,2\n", "Y", " line 2: cannot read \"inf\" in column \"a\" as a number"},
      {"signed infinity", "Date,a,Y\nmon,1,2\ntue,-Infinity,3\n", "Y",
       " line 3: cannot read \"-Infinity\" in column \"a\" as a number"},
      {"plus inf", "Date,a,Y\nmon,+inf,2\n", "Y", " line 2: cannot read \"+inf\" in column \"a\" as a number"},
      {"out of range", "Date,a,Y\nmon,1e999,2\n", "Y", " line 2: \"1e999\" in column \"a\" is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.text, c.depvar).cause, path_ + c.cause);
  }
  // For a missing file the path stands inside the cause, after "stat", and not in front as above.
  EXPECT_EQ(LoadDataFromCSVCol(dir_.File("absent.csv"), "Y", 0.75).cause,
            "stat " + dir_.File("absent.csv") + ": no such file or directory");
  // A load that succeeds leaves cause empty.
  EXPECT_EQ(Load(TenColumnsText(3), "Y").cause, "");
}

class SaveTest : public DatasetTest {};

TEST_F(SaveTest, RowFormWithShortestNumberForms) {
  // The values lie on both sides of the change of form: 1000000 becomes 1e+06 while 123456 stays
  // plain, and 0.00001 becomes 1e-05 while 0.0001 stays.
  const base::Rows x = {{1000000, 0.00001}, {1.0 / 3, -2.5}};
  const std::vector<double> y = {123456, 0.0001};
  const std::vector<double> ypred = {0.1, 1e21};
  const std::vector<std::string> labels = {"Date", "a,b", "c"};
  const std::vector<std::string> dates = {"d1", "say \"x\""};

  // With false an input gets the shortest digits that give the same 32-bit value, so 1/3 is
  // 0.33333334; with true, below, the digits must give back the 64-bit value, 0.3333333333333333.
  ASSERT_TRUE(SaveDataToCSVCol(path_, x, y, false, ypred, labels, dates).ok());
  EXPECT_EQ(testsupport::ReadText(path_),
            "Date,\"a,b\",c,Actuals,Predicted\n"
            "d1,1e+06,1e-05,123456,0.1\n"
            "\"say \"\"x\"\"\",0.33333334,-2.5,0.0001,1e+21\n");

  ASSERT_TRUE(SaveDataToCSVCol(path_, x, y, true, ypred, labels, dates).ok());
  EXPECT_EQ(testsupport::ReadText(path_),
            "Date,\"a,b\",c,Actuals,Predicted\n"
            "d1,1e+06,1e-05,123456,0.1\n"
            "\"say \"\"x\"\"\",0.3333333333333333,-2.5,0.0001,1e+21\n");
}

TEST_F(SaveTest, SingleColumnForm) {
  // One inner list of three values with three targets is taken as one column, so each value goes
  // to a row of its own.
  const base::Rows x = {{1.5, 2.5, 3.5}};
  ASSERT_TRUE(SaveDataToCSVCol(path_, x, {1, 2, 3}, true, {4, 5, 6}, {"Date", "a"}, {"d1", "d2", "d3"}).ok());
  EXPECT_EQ(testsupport::ReadText(path_), "Date,a,Actuals,Predicted\nd1,1.5,1,4\nd2,2.5,2,5\nd3,3.5,3,6\n");
}

TEST_F(SaveTest, OneRowOfSeveralInputsIsARow) {
  // One inner list of two values with a single target is a row, where the three targets above made
  // a column of the list.
  ASSERT_TRUE(SaveDataToCSVCol(path_, {{1, 2}}, {3}, true, {4}, {"Date", "a", "b"}, {"d1"}).ok());
  EXPECT_EQ(testsupport::ReadText(path_), "Date,a,b,Actuals,Predicted\nd1,1,2,3,4\n");
}

TEST_F(SaveTest, RowWithoutInputsHasNoLabel) {
  // The second row is empty, so its label d2 is left out as well and the line has just the two
  // result fields.
  ASSERT_TRUE(SaveDataToCSVCol(path_, {{1}, {}}, {3, 4}, true, {5, 6}, {"Date", "a"}, {"d1", "d2"}).ok());
  EXPECT_EQ(testsupport::ReadText(path_), "Date,a,Actuals,Predicted\nd1,1,3,5\n4,6\n");
}

TEST_F(SaveTest, ReplacesAnOlderFile) {
  // The old text is longer than the new one, so a write that did not cut the file would leave a
  // tail behind.
  testsupport::WriteText(path_, "old content that is longer than the new one\n\n\n\n\n");
  ASSERT_TRUE(SaveDataToCSVCol(path_, {{7}}, {8}, true, {9}, {"D", "a"}, {"x"}).ok());
  EXPECT_EQ(testsupport::ReadText(path_), "D,a,Actuals,Predicted\nx,7,8,9\n");
}

TEST_F(SaveTest, HighPrecisionReadsBackExactly) {
  // These values show up digits that are missing: 0.1 + 0.2 is not the double 0.3, nextafter gives
  // the double just above 1, and 5e-324 is the smallest double above 0.
  const base::Rows x = {{0.1 + 0.2, 1e-7}, {123456.789, -1e300}};
  const std::vector<double> y = {2.0 / 3, 1e6 + 0.5};
  const std::vector<double> ypred = {std::nextafter(1.0, 2.0), 5e-324};
  ASSERT_TRUE(SaveDataToCSVCol(path_, x, y, true, ypred, {"Date", "a", "b"}, {"r1", "r2"}).ok());
  Dataset d = LoadDataFromCSVCol(path_, "actuals", 1.0);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  EXPECT_EQ(d.y, y);
  for (size_t i = 0; i < x.size(); ++i) {
    // With Actuals as the target, the Predicted column is one more input, so each row reads back
    // as its two inputs and the prediction.
    EXPECT_EQ(AllRows(d)[i], (std::vector<double>{x[i][0], x[i][1], ypred[i]}));
  }
}

TEST_F(SaveTest, LowPrecisionReadsBackToTheSame32BitValue) {
  // 16777217 is 2^24 + 1, which a 32-bit float cannot hold: it becomes 16777216, so both sides are
  // cut to float before they are compared.
  const std::vector<double> y = {0.1, 1.0 / 3, 16777217, 3.4e-5};
  ASSERT_TRUE(SaveDataToCSVCol(path_, {y}, y, false, y, {"Date", "a"}, {"a", "b", "c", "d"}).ok());
  Dataset d = LoadDataFromCSVCol(path_, "Actuals", 1.0);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  for (size_t i = 0; i < y.size(); ++i) {
    EXPECT_EQ(static_cast<float>(d.y[i]), static_cast<float>(y[i])) << y[i];
  }
}

TEST_F(SaveTest, MismatchedListsWriteNothing) {
  testing::internal::CaptureStdout();
  // There are two rows and two targets but one prediction. The mismatch has to be found before
  // anything is created, or path_ would exist afterwards.
  core::Status status =
      SaveDataToCSVCol(path_, {{1, 2}, {3, 4}}, {1, 2}, true, {1}, {"D", "a", "b"}, {"x", "y"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(out, HasSubstr(status.message()));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SaveTest, FolderThatDoesNotExistIsAnError) {
  testing::internal::CaptureStdout();
  core::Status status =
      SaveDataToCSVCol(dir_.File("no/such/out.csv"), {{1}}, {1}, true, {1}, {"D", "a"}, {"x"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("no such file or directory"));
  EXPECT_THAT(out, HasSubstr(status.message()));
}

TEST_F(SaveTest, NewFileHonoursTheCreationMask) {
  // The mask belongs to the whole process, so it is put back before the first ASSERT can leave the
  // test.
  const mode_t previous = ::umask(022);
  core::Status status = SaveDataToCSVCol(path_, {{1}}, {1}, true, {1}, {"D", "a"}, {"x"});
  ::umask(previous);
  ASSERT_TRUE(status.ok());
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // Mode 0666 less the mask 022 leaves 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace

// A file of many 64 KiB blocks reads as a small one does: records whose quoted
// labels hold commas and line breaks, CRLF lines and blank lines fall across
// block boundaries anywhere; row i holds a = i, b = i / 4 and Y = 2 i.
class BlockTest : public DatasetTest {
 protected:
  static constexpr int kRows = 20000;
  // Row i's label as the file quotes it and as it reads back.
  static std::string WrittenLabel(int i) {
    // A third of the labels hold a comma, a line break and doubled quotes; ReadLabel must be kept
    // in step, as it gives the same text without the quoting.
    return "\"row " + std::to_string(i) + (i % 3 == 0 ? ",\nnext \"\"line\"\"" : "") + "\"";
  }
  static std::string ReadLabel(int i) { return "row " + std::to_string(i) + (i % 3 == 0 ? ",\nnext \"line\"" : ""); }
  // Rows count from 1, so the default bad_row of 0 replaces nothing. A bad text takes the place of
  // column a in its row.
  static std::string ManyBlocksText(int bad_row = 0, const std::string& bad = "") {
    std::string text = "\xEF\xBB\xBF" "Label,a,b,Y\r\n";
    for (int i = 1; i <= kRows; ++i) {
      // to_string writes six decimals, which hold quarters exactly, as 0.250000 for row 1. Odd
      // rows end in CRLF and even ones in LF.
      text += WrittenLabel(i) + "," + (i == bad_row ? bad : std::to_string(i)) + "," + std::to_string(i / 4.0) + "," +
              std::to_string(2 * i) + (i % 2 ? "\r\n" : "\n");
      if (i % 1000 == 0) text += "\r\n\n";
    }
    return text;
  }
};

TEST_F(BlockTest, ManyBlocksReadAsOne) {
  const std::string text = ManyBlocksText();
  // Guards the test itself: with a file of few blocks, few records could lie across a boundary.
  ASSERT_GT(text.size(), 10u * 65536);
  Dataset d = Load(text, "Y", 0.75);
  ASSERT_TRUE(d.error.ok()) << d.error.message();
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Label", "a", "b"}));
  ASSERT_EQ(d.thedates.size(), static_cast<size_t>(kRows));
  const base::Rows rows = AllRows(d);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  for (int i = 1; i <= kRows; ++i) {
    // ASSERT stops at the first wrong row instead of reporting thousands.
    ASSERT_EQ(d.thedates[i - 1], ReadLabel(i)) << "row " << i;
    ASSERT_EQ(rows[i - 1], (std::vector<double>{static_cast<double>(i), i / 4.0})) << "row " << i;
    ASSERT_EQ(d.y[i - 1], 2.0 * i) << "row " << i;
  }
  EXPECT_EQ(d.XTrain.size(), 15000u);
  // 15000 of the 20000 rows are for training, so the first test row is 15001.
  EXPECT_EQ(d.xtestcols[0].front(), 15001);
}

// An error far into the file names its line, counted across blocks and the
// line breaks inside quoted labels.
TEST_F(BlockTest, ErrorsFarIntoTheFileNameTheirLine) {
  // Lines before row r: the header, one per row, one more per row divisible
  // by 3 (the break in its label) and two blank lines per 1000 rows.
  const auto line_of = [](int r) { return 1 + (r - 1) + (r - 1) / 3 + 2 * ((r - 1) / 1000) + 1; };
  struct Case {
    int row;
    std::string bad;
    std::string reason;
  } cases[] = {{18001, "x1", "cannot read \"x1\" in column \"a\" as a number"},
               {19999, "1\"2", "quote inside an unquoted field"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    Dataset d = Load(ManyBlocksText(c.row, c.bad), "Y");
    EXPECT_THAT(d.error.message(), HasSubstr("line " + std::to_string(line_of(c.row)) + ": " + c.reason));
  }
  // A quote left open runs to the end of the file.
  Dataset open = Load(ManyBlocksText() + "\"never closed,1,2,3\n", "Y");
  EXPECT_THAT(open.error.message(), HasSubstr("missing closing quote"));
}

class DataBudgetTest : public DatasetTest {
 protected:
  // The limit outlives a test and would bind later ones; 0 brings back the default.
  void TearDown() override { base::SetDataLimit(0); }
};

TEST_F(DataBudgetTest, ReservationsShareTheLimitAndGiveItBack) {
  base::SetDataLimit(1000);
  {
    base::DataReservation first;
    EXPECT_TRUE(first.GrowTo(600));
    base::DataReservation second;
    EXPECT_FALSE(second.GrowTo(401));  // 600 + 401 > 1000
    EXPECT_EQ(second.bytes(), 0u);
    EXPECT_TRUE(second.GrowTo(400));
    EXPECT_EQ(base::DataHeld(), 1000u);
    // A refused GrowTo changes nothing: first keeps its 600, as second kept 0 after its refusal.
    EXPECT_FALSE(first.GrowTo(601));
    EXPECT_EQ(first.bytes(), 600u);
  }
  // Both reservations ended with the block and gave back their 1000 bytes.
  EXPECT_EQ(base::DataHeld(), 0u);
  base::SetDataLimit(0);
  EXPECT_EQ(base::DataLimit(), base::DefaultDataLimit());
  EXPECT_GT(base::DefaultDataLimit(), 0u);
}

// A file beyond the limit is refused while it is read: the bad cell near its
// end is never reached. One under the limit loads, and gives its share back
// when the dataset is gone.
TEST_F(DataBudgetTest, AFileBeyondTheLimitIsRefusedWhileRead) {
  base::SetDataLimit(60000);
  std::string text = TenColumnsText(200);
  Dataset under = Load(text, "Y");
  ASSERT_TRUE(under.error.ok()) << under.error.message();
  EXPECT_GT(base::DataHeld(), 0u);
  // Assigning an empty Dataset drops the old one's share, so nothing is held when the next load
  // starts.
  under = Dataset{};
  EXPECT_EQ(base::DataHeld(), 0u);

  // Reading on to the x would give an error about a number; the code kResourceExhausted shows that
  // the limit stopped the load first.
  text = TenColumnsText(600) + "2020-02-01,x,1,1\n";
  Dataset over = Load(text, "Y");
  EXPECT_EQ(over.error.code(), core::StatusCode::kResourceExhausted);
  EXPECT_EQ(over.error.message(), path_ + ": the training data needs more memory than the limit TARNMAXDATA=60000 "
                                          "bytes allows (other trainings hold 0 bytes of it now)");
  EXPECT_TRUE(over.XTrain.empty());
  EXPECT_EQ(base::DataHeld(), 0u);

  // Held by another dataset, the same budget refuses what fits alone.
  base::DataReservation other;
  ASSERT_TRUE(other.GrowTo(50000));
  // The same 200 rows loaded under the full 60000 above, but here 50000 are taken and only 10000
  // are left.
  Dataset squeezed = Load(TenColumnsText(200), "Y");
  EXPECT_EQ(squeezed.error.code(), core::StatusCode::kResourceExhausted);
  EXPECT_THAT(squeezed.error.message(), HasSubstr("(other trainings hold 50000 bytes of it now)"));
}
