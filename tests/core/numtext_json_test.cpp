#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/numtext.h"

namespace {

TEST(NumText, DefaultForm) {
  struct Case { double value; const char* text; };
  constexpr Case cases[] = {
      {87.53, "87.53"}, {0, "0"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
      {123456789, "123456789"}};
  for (const auto& c : cases) EXPECT_EQ(core::FormatV(c.value), c.text) << c.value;
}

TEST(NumText, JsonNumbers) {
  struct Case { double value; const char* text; };
  constexpr Case cases[] = {{87.53, "87.53"}, {0, "0"},        {1e21, "1e+21"}, {3.0, "3"},
                            {1e-7, "1e-7"},   {1.5e-7, "1.5e-7"}, {1e-6, "0.000001"}, {-999, "-999"},
                            {-9999999999.0, "-9999999999"}};
  for (const auto& c : cases) EXPECT_EQ(core::FormatJsonNumber(c.value), c.text) << c.value;
}

TEST(NumText, ShortestForms) {
  EXPECT_EQ(core::FormatShortest64(1000000), "1e+06");
  EXPECT_EQ(core::FormatShortest64(123456), "123456");
  EXPECT_EQ(core::FormatShortest64(0.0001), "0.0001");
  EXPECT_EQ(core::FormatShortest64(0.00001234), "1.234e-05");
  EXPECT_EQ(core::FormatShortest32(0.1f), "0.1");
  EXPECT_EQ(core::FormatShortest32(3.14159274f), "3.1415927");
  EXPECT_EQ(core::FormatShortest64(0.1f), "0.10000000149011612");
}

TEST(NumText, Exponent32Upper) {
  EXPECT_EQ(core::FormatExponent32Upper(87.53f), "8.753E+01");
  EXPECT_EQ(core::FormatExponent32Upper(100.0f), "1E+02");
  EXPECT_EQ(core::FormatExponent32Upper(0.0f), "0E+00");
  EXPECT_EQ(core::FormatExponent32Upper(-0.5f), "-5E-01");
}

TEST(JsonWriter, EscapesAndOrder) {
  core::json::Json doc;
  doc["Filename"] = "a<b>&c";
  doc["Modelruns"] = 25;
  doc["Accuracy"] = 87.53;
  doc["Nested"] = core::json::Json::array();
  EXPECT_EQ(core::json::Marshal(doc),
            R"({"Filename":"a\u003cb\u003e\u0026c","Modelruns":25,"Accuracy":87.53,"Nested":[]})");
}

TEST(JsonWriter, IndentedOneBlankPerLevel) {
  core::json::Json doc;
  doc["Algokey"] = "x_json";
  doc["List"] = {1, 2.5};
  doc["Obj"] = core::json::Json::object();
  EXPECT_EQ(core::json::MarshalIndent(doc), "{\n \"Algokey\": \"x_json\",\n \"List\": [\n  1,\n  2.5\n ],\n \"Obj\": {}\n}");
}

// Written member by member, an object reads as the document of the same
// members written whole.
TEST(JsonWriter, IndentedObjectIsTheIndentedDocument) {
  const std::string texts[] = {"", "a<b>&c", std::string("q\"\\\n\x01", 5), "\xff\xc3\xa9"};
  const double numbers[] = {0, -0.0, 47, 86.089, 1e21, 1e-7, -3.5};
  core::json::Json doc;
  core::json::IndentedObject object;
  int n = 0;
  for (const std::string& text : texts) {
    const std::string key = "T" + std::to_string(n++);
    doc[key] = text;
    object.Text(key.c_str(), text);
  }
  for (double number : numbers) {
    const std::string key = "N" + std::to_string(n++);
    doc[key] = number;
    object.Number(key.c_str(), number);
  }
  for (int64_t integer : {int64_t{0}, int64_t{-12}, int64_t{1} << 40}) {
    const std::string key = "I" + std::to_string(n++);
    doc[key] = integer;
    object.Integer(key.c_str(), integer);
  }
  EXPECT_EQ(std::move(object).Finish(), core::json::MarshalIndent(doc));
  EXPECT_EQ(core::json::IndentedObject().Finish(), core::json::MarshalIndent(core::json::Json::object()));
}

TEST(JsonWriter, ControlAndInvalidBytes) {
  EXPECT_EQ(core::json::Quote(std::string("a\x01\n\"\\", 5)), R"("a\u0001\n\"\\")");
  EXPECT_EQ(core::json::Quote("\xff"), R"("\ufffd")");
  EXPECT_EQ(core::json::Quote("\xc3\xa9"), "\"\xc3\xa9\"");
  // Plain runs between characters that need care, at either end too.
  EXPECT_EQ(core::json::Quote("run of text\t<x\r\x7f\xe2\x80\xa8y\xe2\x80\xa9&"),
            R"("run of text\t\u003cx\r)" "\x7f" R"(\u2028y\u2029\u0026")");
  EXPECT_EQ(core::json::Quote("\xe2\x80"), R"("\ufffd\ufffd")");
}

}  // namespace
