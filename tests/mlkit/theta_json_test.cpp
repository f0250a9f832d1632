/*
 * Converts parameter vectors to compact JSON text and back, requiring exact values on the round
 * trip and refusing whatever is not a non-empty array of finite numbers.
 */
#include "mlkit/linear/theta_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ThetaJsonTest, RoundTripKeepsEveryValue) {
  // Values such as 0.1 and 1/3 have no exact binary form, so exact equality afterwards requires
  // enough digits in the text.
  const std::vector<double> theta = {0.1, -2.5e-7, 123456.789, 1.0 / 3.0, 0};
  core::Result<std::string> text = linear::MarshalTheta(theta);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->front(), '[');
  EXPECT_EQ(text->find(' '), std::string::npos);
  core::Result<std::vector<double>> back = linear::UnmarshalTheta(text.value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), theta);
}

TEST(ThetaJsonTest, CompactForm) {
  core::Result<std::string> text = linear::MarshalTheta({0, 1, -1.5});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "[0,1,-1.5]");
}

TEST(ThetaJsonTest, NonFiniteParametersCannotBeStored) {
  // JSON has no notation for infinity or NaN.
  EXPECT_FALSE(linear::MarshalTheta({1, std::numeric_limits<double>::infinity()}).ok());
  EXPECT_FALSE(linear::MarshalTheta({std::numeric_limits<double>::quiet_NaN()}).ok());
}

TEST(ThetaJsonTest, DamagedModelsAreRefused) {
  // Valid JSON is not enough: an empty array, a quoted number, a nested array and trailing text
  // are refused too.
  for (const char* text : {"", "[1,2", "{\"theta\":[1]}", "[]", "[1,\"2\"]", "[[1]]", "null", "[1,2]x"}) {
    EXPECT_FALSE(linear::UnmarshalTheta(text).ok()) << text;
  }
}

}  // namespace
