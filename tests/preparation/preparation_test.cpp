// The preparation of raw rows: what is learnt from the training rows, how a
// raw row is read, the sealed file's round trip and a damaged file, and the
// prepared dataset of a raw CSV file.
#include "preparation/preparation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modelfiles/sealed.h"
#include "preparation/cells.h"
#include "preparation/preparation_file.h"
#include "preparation/prepared_dataset.h"
#include "support/temp_dir.h"

namespace preparation {
namespace {

using ::testing::ElementsAre;

constexpr char kPassphrase[] = "preparation-pass-phrase";

TEST(Cells, MissingMarkersAndNumbers) {
  // A cell can be neither missing nor a number, but no case here is both.
  struct Case {
    const char* cell;
    bool missing;
    bool number;
  };
  // Letter case and surrounding blanks do not matter for the markers, yet "N/A" and "nil" are
  // ordinary text. "inf", "1e999" and "0x10" are no numbers here, so a numeric column cannot take
  // them.
  constexpr Case kCases[] = {{"", true, false},      {"  ", true, false},   {"NA", true, false},
                             {"na", true, false},    {"NaN", true, false},  {"nan", true, false},
                             {"null", true, false},  {"NULL", true, false}, {" ? ", true, false},
                             {"N/A", false, false},  {"nil", false, false}, {"2.5", false, true},
                             {" -1e3 ", false, true}, {"+4", false, true},  {"+-4", false, false},
                             {"inf", false, false},  {"1e999", false, false}, {"0x10", false, false},
                             {"12abc", false, false}};
  for (const Case& c : kCases) {
    double value = 0;
    EXPECT_EQ(IsMissingCell(c.cell), c.missing) << c.cell;
    EXPECT_EQ(ReadNumberCell(c.cell, &value), c.number) << c.cell;
  }
}

// size: numeric with gaps; colour: text; code: numbers and one text cell in
// a test row, so categorical; flag: numeric only in the test rows.
Preparation Learnt() {
  const std::vector<std::vector<std::string>> rows = {
      {"1", "red", "7", ""},   {"", "blue", "8", "NA"}, {"3", "red", "7", "?"},
      {"NA", " red ", "9", ""}, {"5", "green", "x", "1"}};
  // The first four rows are for training. The fifth still helps to decide whether a column is
  // numeric, but adds nothing to fills or levels.
  return Preparation::Learn({"size", "colour", "code", "flag"}, rows, 4);
}

TEST(Preparation, LearnsKindsFillsAndLevelsFromTheTrainingRows) {
  const Preparation p = Learnt();
  ASSERT_EQ(p.columns().size(), 4u);
  EXPECT_EQ(p.columns()[0].kind, ColumnKind::kNumeric);
  EXPECT_DOUBLE_EQ(p.columns()[0].fill, 2);  // (1 + 3) / 2: the test row's 5 is not learnt
  EXPECT_EQ(p.columns()[1].kind, ColumnKind::kCategorical);
  // Most frequent first; green appears in a test row only.
  EXPECT_THAT(p.columns()[1].levels, ElementsAre("red", "blue"));
  EXPECT_EQ(p.columns()[2].kind, ColumnKind::kCategorical);
  // 7 occurs twice and leads; 8 and 9 occur once each and keep the order in which they were seen.
  // The "x" that made the column categorical is in the test row and is no level.
  EXPECT_THAT(p.columns()[2].levels, ElementsAre("7", "8", "9"));
  EXPECT_EQ(p.columns()[3].kind, ColumnKind::kNumeric);
  EXPECT_DOUBLE_EQ(p.columns()[3].fill, 0);  // no number in the training rows
  // One input for size, two for colour, three for code and one for flag.
  EXPECT_EQ(p.width(), 7u);
  EXPECT_THAT(p.InputNames(),
              ElementsAre("size", "colour=red", "colour=blue", "code=7", "code=8", "code=9", "flag"));
}

TEST(Preparation, AppliesToRawRows) {
  const Preparation p = Learnt();
  struct Case {
    std::vector<std::string_view> cells;
    std::vector<double> inputs;
  };
  // In the first case blue is the second of two levels and gives 0, 1, while "9" is the third of
  // three and gives 0, 0, 1. The numbers on either side are taken as they are.
  const Case kCases[] = {
      {{"4", "blue", "9", "2"}, {4, 0, 1, 0, 0, 1, 2}},
      {{" 4 ", " red", "7 ", "-1"}, {4, 1, 0, 1, 0, 0, -1}},
      {{"", "", "", ""}, {2, 0, 0, 0, 0, 0, 0}},         // missing: fill values and no level
      {{"NaN", "purple", "5", "?"}, {2, 0, 0, 0, 0, 0, 0}},  // unseen levels count as missing
      {{"1", "Red", "7.0", "null"}, {1, 0, 0, 0, 0, 0, 0}},  // levels match as written
  };
  for (const Case& c : kCases) {
    auto inputs = p.Apply(c.cells);
    ASSERT_TRUE(inputs.ok()) << inputs.message();
    EXPECT_EQ(*inputs, c.inputs);
  }
  // Only numeric columns can refuse a cell. Unknown text in a categorical column sets its inputs
  // to 0 instead, as the cases above show.
  EXPECT_EQ(p.Apply({"abc", "red", "7", "1"}).message(),
            "value 1 \"abc\" (input size) is neither a number nor a missing value");
  EXPECT_EQ(p.Apply({"1", "red", "7", "inf"}).message(),
            "value 4 \"inf\" (input flag) is neither a number nor a missing value");
  // The count is of raw cells, one per column, not of the seven model inputs they expand to.
  EXPECT_EQ(p.Apply({"1", "red", "7"}).message(), "the row holds 3 values, the model takes 4");
}

TEST(Preparation, KeepsTheMostFrequentLevelsOnly) {
  std::vector<std::vector<std::string>> rows;
  for (size_t level = 0; level < kMaxLevels + 8; ++level) {
    // Level n gets n % 3 + 1 rows: L0 one, L1 two, L2 three, L3 one again. Frequency order
    // therefore differs from the order of first appearance, and ties occur in each group.
    for (size_t n = 0; n <= level % 3; ++n) rows.push_back({"L" + std::to_string(level)});
  }
  const Preparation p = Preparation::Learn({"c"}, rows, rows.size());
  const std::vector<std::string>& levels = p.columns()[0].levels;
  ASSERT_EQ(levels.size(), kMaxLevels);
  // Three rows each first (in the order first seen), then two each, ...
  EXPECT_EQ(levels[0], "L2");
  EXPECT_EQ(levels[1], "L5");
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_NE(levels[i], levels[i - 1]);
  // 13 levels of three rows, 13 of two, then the first 6 of one row (L0 ... L15).
  EXPECT_EQ(levels[26], "L0");
  EXPECT_EQ(levels[31], "L15");
  // L18 is the seventh level with a single row, and only six of those fit under the cap.
  EXPECT_EQ(*p.Apply({"L18"}), std::vector<double>(kMaxLevels, 0));  // beyond the cap: as an unseen level
}

TEST(PreparationFile, RoundTripsSealedAndRefusesADamagedFile) {
  testsupport::TempDir dir;
  // 0.1 + 0.2 is not the double 0.3, so a fill written with too few digits would come back
  // changed. The comma, the quotes, the empty level and the non-ASCII level test the text
  // encoding.
  const Preparation p(
      {InputColumn{.name = "size", .fill = 0.1 + 0.2},
       InputColumn{.name = "col,our \"x\"", .kind = ColumnKind::kCategorical, .levels = {"a", "", "ü"}}});
  const std::string path = PreparationPath(dir.path().string(), "m_jsonlgr", 0);
  // The last argument picks the folder: 0 keeps the file beside the model, 1 puts it under deploy.
  EXPECT_EQ(path, dir.File("m_jsonlgr_.prep"));
  EXPECT_EQ(PreparationPath("f", "m", 1), "f/deploy/m_.prep");
  ASSERT_TRUE(WritePreparation(path, p, kPassphrase).ok());
  // Opens the seal without the parser, to fix the stored text itself: the version number comes
  // first, then the columns with their members in this order.
  auto plain = modelfiles::OpenSealedFile(path, kPassphrase);
  ASSERT_TRUE(plain.ok());
  EXPECT_THAT(*plain, ::testing::StartsWith(R"({"Preparation":1,"Columns":[{"Name":"size","Kind":"numeric","Fill":)"));
  auto read = ReadPreparation(path, kPassphrase);
  ASSERT_TRUE(read.ok()) << read.message();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, p);  // the fill value exactly

  // A wrong passphrase is an error, while an absent file is a success without a value. Callers can
  // thus tell a model that has no preparation from one whose preparation cannot be read.
  EXPECT_FALSE(ReadPreparation(path, "another phrase").ok());
  auto absent = ReadPreparation(dir.File("none_.prep"), kPassphrase);
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  std::string bytes = testsupport::ReadText(path);
  // Flipping one bit in the middle is enough for the read to fail; the message must name the file.
  bytes[bytes.size() / 2] ^= 0x20;
  testsupport::WriteText(path, bytes);
  auto damaged = ReadPreparation(path, kPassphrase);
  EXPECT_FALSE(damaged.ok());
  EXPECT_THAT(damaged.message(), ::testing::HasSubstr(path));

  ASSERT_TRUE(RemovePreparation(path).ok());
  ASSERT_TRUE(RemovePreparation(path).ok());  // nothing left to remove
  EXPECT_FALSE(ReadPreparation(path, kPassphrase)->has_value());
}

TEST(PreparationFile, RefusesTextsThatAreNoPreparation) {
  // In order: no text, not an object, another version number, no column list, a column without a
  // kind, a numeric one without a fill, a categorical one without levels, a level that is no
  // string, and an unknown kind.
  const char* kTexts[] = {"", "[]", R"({"Preparation":2,"Columns":[]})", R"({"Preparation":1})",
                          R"({"Preparation":1,"Columns":[{"Name":"a"}]})",
                          R"({"Preparation":1,"Columns":[{"Name":"a","Kind":"numeric"}]})",
                          R"({"Preparation":1,"Columns":[{"Name":"a","Kind":"categorical"}]})",
                          R"({"Preparation":1,"Columns":[{"Name":"a","Kind":"categorical","Levels":[1]}]})",
                          R"({"Preparation":1,"Columns":[{"Name":"a","Kind":"ordinal","Fill":1}]})"};
  for (const char* text : kTexts) {
    auto parsed = ParsePreparation(text);
    EXPECT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.status().code(), core::StatusCode::kDataLoss) << text;
  }
  // An empty column list is valid; only a missing one is refused.
  auto empty = ParsePreparation(R"({"Preparation":1,"Columns":[]})");
  EXPECT_TRUE(empty.ok());
}

// A text column whose training cells are all missing has no levels: it
// round-trips and gives no model input.
TEST(PreparationFile, ACategoricalColumnWithoutLevelsRoundTrips) {
  // With two training rows, the "x" in the third makes the column categorical but is not learnt as
  // a level.
  const Preparation p = Preparation::Learn({"a", "c"}, {{"1", ""}, {"2", "NA"}, {"3", "x"}}, 2);
  ASSERT_EQ(p.columns()[1].kind, ColumnKind::kCategorical);
  EXPECT_TRUE(p.columns()[1].levels.empty());
  EXPECT_EQ(p.width(), 1u);
  auto parsed = ParsePreparation(PreparationText(p));
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(*parsed, p);
  // The text cell is accepted and adds nothing, so the row is the number alone.
  EXPECT_EQ(*parsed->Apply({"4", "x"}), std::vector<double>{4});
}

TEST(PreparedDataset, LeavesOutMissingTargetsAndSplitsTheRest) {
  testsupport::TempDir dir;
  const std::string path = dir.File("raw.csv");
  testsupport::WriteText(path,
                         "Date,size,y,colour\nd1,1,10,red\nd2,,NA,blue\nd3,3,30,blue\nd4,NA,40,red\n"
                         "d5,5,,red\nd6,6,60,green\n");
  // The target is named "Y" and found as "y". Rows d2 and d5 have no target and are removed before
  // the split, so the share of 0.75 applies to the remaining four.
  const PreparedData d = LoadPreparedDataset(path, "Y", 0.75);
  ASSERT_TRUE(d.data.error.ok()) << d.data.cause;
  EXPECT_EQ(d.left_out, 2u);
  // The field names keep the raw columns without the target, while the labels below name the
  // expanded inputs.
  EXPECT_EQ(d.fieldnames, "Date,size,colour");
  EXPECT_THAT(d.data.labels, ElementsAre("Date", "size", "colour=red", "colour=blue"));
  EXPECT_THAT(d.data.thedates, ElementsAre("d1", "d3", "d4", "d6"));
  EXPECT_THAT(d.data.y, ElementsAre(10, 30, 40, 60));
  // Three training rows (ceil(4 * 0.75)); the size fill is (1 + 3) / 2.
  ASSERT_EQ(d.data.XTrain.size(), 3u);
  // This is d4: its size is missing and becomes 2, and red, the more frequent level, is the first
  // of the two colour inputs.
  EXPECT_THAT(d.data.XTrain[2], ElementsAre(2, 1, 0));
  ASSERT_EQ(d.data.XTest.size(), 1u);
  EXPECT_THAT(d.data.XTest[0], ElementsAre(6, 0, 0));  // green: seen in a test row only
  EXPECT_THAT(d.data.YTest, ElementsAre(60));
  ASSERT_EQ(d.data.xcols.size(), 3u);
  // The same training values by column instead of by row: the sizes of d1, d3 and d4, the last one
  // filled.
  EXPECT_THAT(d.data.xcols[0], ElementsAre(1, 3, 2));
  EXPECT_THAT(d.data.xtestcols[1], ElementsAre(0));
}

TEST(PreparedDataset, FailsWithTheReason) {
  testsupport::TempDir dir;
  struct Case {
    const char* text;
    const char* cause;
  };
  // A text cell in column a is fine, as that column becomes categorical; only the target must be a
  // number. A target cell containing "=" is left out of the message. Line numbers include the
  // header.
  const Case kCases[] = {
      {"Date,a,y\nd1,1,2\nd2,x,high\n", "line 3: the dependent column \"y\" holds \"high\", which is no number"},
      {"Date,a,y\nd1,1,2\nd2,x,p=secret\n", "holds \"(not shown: it holds \"=\")\""},
      {"Date,a,b\nd1,1,2\n", "no column \"y\" in the header"},
      {"y,a,b\n1,1,2\n", "names the first column, which holds row labels"},
      {"Date,y\nd1,1\n", "no input column"},
      {"Date,a,y\nd1,1,\nd2,2,NA\n", "no data rows with a target value"},
      {"Date,a,y\nd1,1,2\nd2,2\n", "line 3: 2 fields where the header has 3"},
      {"", "the file is empty"},
  };
  for (const Case& c : kCases) {
    const std::string path = dir.File("bad.csv");
    testsupport::WriteText(path, c.text);
    const PreparedData d = LoadPreparedDataset(path, "y", 0.75);
    EXPECT_FALSE(d.data.error.ok()) << c.text;
    // A failed load must not leave training targets behind.
    EXPECT_TRUE(d.data.YTrain.empty()) << c.text;
    EXPECT_THAT(d.data.cause, ::testing::HasSubstr(c.cause)) << c.text;
  }
}

}  // namespace
}  // namespace preparation
