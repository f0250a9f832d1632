// A model trained on raw rows optimised over its numeric inputs: the rows the
// bounds come from, and the candidates as the model's inputs.
#include "optimize/prepared_inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnoptimize {
namespace {

using preparation::ColumnKind;
using preparation::InputColumn;
using preparation::Preparation;

// Colour gives one input per level, so a model row is size, red, blue, weight. The two fills
// differ, which shows whose value landed in a filled cell.
const Preparation kPrepared({InputColumn{.name = "size", .fill = 2.5},
                             InputColumn{.name = "colour", .kind = ColumnKind::kCategorical, .levels = {"red", "blue"}},
                             InputColumn{.name = "weight", .fill = 0.1}});

TEST(PreparedInputs, BoundsComeFromTheNumericInputsWithMissingCellsFilled) {
  // The second row lacks its size and gets 2.5; the first and third lack a weight and get 0.1. The
  // blank colour in the third row has no effect, as the text column is dropped.
  const TextRows rows = {{"size", "colour", "weight"}, {"1", "red", ""}, {"NA", "blue", "4"}, {"3", "", "?"}};
  auto numeric = NumericInputRows(rows, kPrepared);
  ASSERT_TRUE(numeric.ok()) << numeric.message();
  EXPECT_EQ(*numeric, (TextRows{{"size", "weight"}, {"1", "0.1"}, {"2.5", "4"}, {"3", "0.1"}}));

  EXPECT_THAT(NumericInputRows({{"size", "weight"}, {"1", "2"}}, kPrepared).message(),
              ::testing::HasSubstr("no longer those the model was trained on"));
  EXPECT_THAT(NumericInputRows({{"size", "tint", "weight"}}, kPrepared).message(),
              ::testing::HasSubstr("input tint is not the model's input colour"));
}

TEST(PreparedInputs, CandidatesHoldTheMostFrequentLevel) {
  std::vector<std::string> seen;
  // Takes the place of a model: it records the text it is given and answers 1, so seen shows what
  // reached it.
  const PredictorFactory numbers = [&](const families::FamilyEntry&, const std::string&, int, const std::string&) {
    return [&](const std::string& inputs) {
      seen.push_back(inputs);
      return algoutils::PredictionResult{core::Status::Ok(), 1};
    };
  };
  const RowPredictor predict = PreparedFactory(numbers, kPrepared)(families::kLinear, "m_jsonlrg", 0, "models");
  EXPECT_TRUE(predict("1.5,0.30000000000000004").error.ok());
  // The candidate holds the numeric inputs only. Red, first in the level list, goes between them
  // as 1,0, and the long fraction must pass unrounded.
  EXPECT_THAT(seen, ::testing::ElementsAre("1.5,1,0,0.30000000000000004"));
  const algoutils::PredictionResult refused = predict("x,2");
  EXPECT_THAT(refused.error.message(), ::testing::HasSubstr("value 1 \"x\" (input size)"));
  // A candidate that cannot be read is refused before it reaches the model.
  EXPECT_EQ(seen.size(), 1u);

  // A text input without levels (its training cells all missing) is held missing.
  const Preparation bare({InputColumn{.name = "tint", .kind = ColumnKind::kCategorical}, InputColumn{.name = "size"}});
  EXPECT_TRUE(PreparedFactory(numbers, bare)(families::kLinear, "m_jsonlrg", 0, "models")("2").error.ok());
  EXPECT_EQ(seen.back(), "2");
}

}  // namespace
}  // namespace tarnoptimize
