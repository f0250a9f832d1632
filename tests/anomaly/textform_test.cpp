/*
 * Checks the helpers that read numbers from flag texts, round them, and write lists and maps as
 * text.
 */
#include "anomaly/textform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(TextForm, NumbersFromFlagTexts) {
  struct Case {
    const char* text;
    double real;
    long long integer;
    bool number;
  };
  // The whole text must be a plain decimal number, so blanks, hex, inf and overflow give 0 and are
  // no number. The integer reading is stricter: "1e3" is 1000 as a real but 0 as an integer.
  const Case cases[] = {
      {"0.5", 0.5, 0, true},  {".5", 0.5, 0, true},   {"5", 5, 5, true},      {"+2", 2, 2, true},
      {"-3", -3, -3, true},   {"1e3", 1000, 0, true}, {"5.5", 5.5, 0, true},  {"", 0, 0, false},
      {"abc", 0, 0, false},   {" 5", 0, 0, false},    {"5 ", 0, 0, false},    {"inf", 0, 0, false},
      {"NaN", 0, 0, false},   {"1e999", 0, 0, false}, {"0x10", 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textform::RealOrZero(c.text), c.real) << c.text;
    EXPECT_EQ(textform::IntegerOrZero(c.text), c.integer) << c.text;
    EXPECT_EQ(textform::IsNumber(c.text), c.number) << c.text;
  }
}

TEST(TextForm, ToFixedRoundsHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(textform::ToFixed(-1.25, 1), -1.3);
  EXPECT_DOUBLE_EQ(textform::ToFixed(2.5, 0), 3);
  EXPECT_DOUBLE_EQ(textform::ToFixed(-2.5, 0), -3);
  EXPECT_DOUBLE_EQ(textform::ToFixed(0.12345, 3), 0.123);
}

// Maps print in key order, and Upper changes ASCII letters only, so Ä passes through unchanged.
TEST(TextForm, ListsAndMaps) {
  EXPECT_EQ(textform::Text(std::vector<double>{1, 2.5, -0.25}), "[1 2.5 -0.25]");
  EXPECT_EQ(textform::Text(std::vector<std::string>{}), "[]");
  EXPECT_EQ(textform::Text(std::map<std::string, std::vector<int>>{{"b", {1, 0}}, {"a", {}}}), "map[a:[] b:[1 0]]");
  EXPECT_EQ(textform::Upper("abc-Ä"), "ABC-Ä");
  EXPECT_EQ(textform::Lower("TopicType="), "topictype=");
}

}  // namespace
