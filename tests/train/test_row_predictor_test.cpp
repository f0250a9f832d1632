// The winner's test-row predictions come from a model opened once, yet hold
// the very values, and print the very lines, that asking the family's
// prediction entry row by row gives.
#include "train/test_row_predictor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "families/familyio/familyio.h"
#include "families/lineargradient/model_file.h"
#include "families/linearregression/coefficient_file.h"
#include "families/logisticregression/model_file.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/model_file.h"
#include "support/family_fixture.h"

namespace {

std::string Masked(std::string text) {
  static const std::regex stamp(R"(\[[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d(\.\d+)? [A-Z]+\])");
  return std::regex_replace(text, stamp, "[time]");
}

size_t Count(const std::string& text, const std::string& part) {
  size_t times = 0;
  for (size_t at = 0; !part.empty() && (at = text.find(part, at)) != std::string::npos; at += part.size()) ++times;
  return times;
}

std::string Without(std::string text, const std::string& part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

// What predicting rows gave: the values bit for bit, and the console.
struct Predicted {
  std::vector<uint64_t> bits;
  std::string console;
};

void Add(Predicted& predicted, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  predicted.bits.push_back(bits);
}

class TestRowPredictorTest : public familytest::FamilyTest {
 protected:
  void SetUp() override { console::SetQuietSetting(""); }

  familyio::ModelRef Ref(const std::string& model_name) const {
    return {.model_name = model_name, .models_folder = Folder(), .passphrase = familytest::kPassphrase};
  }

  // The rows one by one, each through a predictor opened for it alone, the first echoed.
  Predicted RowByRow(const std::string& model_name, const std::vector<std::string>& rows) const {
    const families::FamilyEntry* family = families::FamilyByName(families::kTestRowOrder, model_name);
    Predicted predicted;
    console::HoldLines hold(&predicted.console);
    for (size_t j = 0; j < rows.size(); ++j) {
      familyio::ModelRef ref = Ref(model_name);
      ref.echo = j == 0;
      Add(predicted, family ? families::PredictOne(*family, ref, familyio::ReadInputValues(rows[j])).prediction : -1);
    }
    predicted.console = Masked(predicted.console);
    return predicted;
  }

  Predicted Opened(const std::string& model_name, const std::vector<std::string>& rows) const {
    Predicted predicted;
    console::HoldLines hold(&predicted.console);
    const train::TestRowPredictor predict =
        train::OpenTestRowPredictor(families::FamilyByName(families::kTestRowOrder, model_name), Ref(model_name));
    for (const std::string& row : rows) Add(predicted, predict(familyio::ReadInputValues(row)));
    predicted.console = Masked(predicted.console);
    return predicted;
  }
};

TEST_F(TestRowPredictorTest, OpenedModelPredictsAndPrintsAsTheEntryRowByRow) {
  ASSERT_TRUE(ridgereg::WriteProgram(File("t_jsonrdg"), {0.5, 2}, familytest::kPassphrase).ok());
  ASSERT_TRUE(lineargradient::WriteModel(File("t_jsonlgr"), {{1, 2, 3}, {1, 1}, {2, 4}, nullptr},
                                         familytest::kPassphrase)
                  .ok());
  ASSERT_TRUE(linearregression::WriteModel(File("t_jsonlrg"), {1, 0.5, 2}, familytest::kPassphrase).ok());
  ASSERT_TRUE(logisticregression::WriteModel(File("t_jsonlgt"), {0.1, 1, -1}, familytest::kPassphrase).ok());
  const familytest::Data all = familytest::TwoColumnData(40, 3);
  const familytest::Data test{{all.x.begin() + 30, all.x.end()}, {all.y.begin() + 30, all.y.end()}};
  const auto network = neuraltarn::Run(all.x, all.y, test.x, test.y, all.x, "data/t.csv", "label", 1, 0, 1, 0.8,
                                       Folder(), familytest::kPassphrase);
  ASSERT_TRUE(network.result.error.ok()) << network.result.error.message();
  ASSERT_EQ(network.result.model_name, "t_jsonnn");

  struct Case {
    const char* model;
    std::vector<std::string> rows;
    const char* printed;  // what the row-by-row console holds times times; "" for nothing
    int times;
    // A line the family prints on each read of its model file: row by row
    // every row reads it, opened once it is read once.
    const char* read_line = "";
  } cases[] = {
      {"t_jsonrdg", {"2,3", "1.5,-4", "0,0"}, "", 0},
      // Too wide a row fails on its own and prints its error each time.
      {"t_jsonlgr", {"2,3", "7.25,1", "1,2,3", "1,2,3"}, "PredictVanta lineargradient - ", 2},
      {"t_jsonlrg", {"2,3", "0.5,0.25"}, "", 0},
      {"t_jsonlgt", {"2,3", "3,2", "1,1"}, "[restoreFromFile]", 3, "[time] INFO [restoreFromFile]\n"},
      // The network echoes the first row only.
      {"t_jsonnn", {"2.000000,3.000000", "8.000000,1.000000", "1.000000,5.000000"}, "NN XTEST= ", 1},
      // A model that cannot be opened fails on every row, as alone.
      {"gone_jsonrdg", {"2,3", "1,1"}, "PredictVanta ridge - ", 2},
      {"gone_jsonnn", {"2,3", "1,1"}, "PredictVanta neuraltarn - ", 2},
      // No family owns the name.
      {"t_unknown", {"2,3"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Predicted expected = RowByRow(c.model, c.rows);
    Predicted opened = Opened(c.model, c.rows);
    ASSERT_EQ(expected.bits.size(), c.rows.size());
    EXPECT_EQ(opened.bits, expected.bits);
    EXPECT_EQ(Count(expected.console, c.printed), static_cast<size_t>(c.times));
    if (*c.read_line) {
      EXPECT_EQ(Count(opened.console, c.read_line), 1u);
      expected.console = Without(expected.console, c.read_line);
      opened.console = Without(opened.console, c.read_line);
    }
    EXPECT_EQ(opened.console, expected.console);
  }
}

}  // namespace
