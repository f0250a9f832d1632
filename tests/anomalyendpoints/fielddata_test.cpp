// Reading the platform's documents: variable objects, field data and its
// split into numeric and string fields.
#include "anomalyendpoints/fielddata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.h"

namespace {

using anomalyendpoints::checkanomalymap;
using anomalyendpoints::FieldMap;
using anomalyendpoints::parseanomalyjson;
using anomalytest::Document;
using Texts = std::vector<std::string>;

TEST(VariableObjects, ObjectsSeparatedByCommasOrBlanks) {
  const auto objects = anomalyendpoints::VariableObjects(
      R"([{"Independentvariable":"a","Values":["1"]}, {"Independentvariable":"b}{"}  {broken} {"x":{"y":1}}])");
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]["Independentvariable"], "a");
  EXPECT_EQ(objects[1]["Independentvariable"], "b}{");  // braces inside strings do not count
  EXPECT_EQ(objects[2]["x"]["y"], 1);
  EXPECT_TRUE(anomalyendpoints::VariableObjects("[]").empty());
  EXPECT_TRUE(anomalyendpoints::VariableObjects("").empty());
  EXPECT_TRUE(anomalyendpoints::VariableObjects(R"([{"a":1)").empty());  // never closed
}

TEST(DataKafkakey, BareKeyOfAOneElementArray) {
  struct Case {
    const char* document;
    const char* key;
  };
  const Case cases[] = {
      {R"({"RowsAlignedData":[{"Kafkakey":"k-1"}]})", "k-1"},
      {R"({"RowsAlignedData":[{"Kafkakey":"a&b"}]})", "a&b"},
      {R"({"RowsAlignedData":[{"Kafkakey":"a"},{"Kafkakey":"b"}]})", "a\",\"b"},
      {R"({"RowsAlignedData":[{"Kafkakey":7}]})", "[7]"},
      {R"({"RowsAlignedData":[{"Other":1}]})", "[]"},
      {R"({"Other":1})", ""},
  };
  for (const Case& c : cases) {
    auto document = nlohmann::ordered_json::parse(c.document);
    EXPECT_EQ(anomalyendpoints::DataKafkakey(document), c.key) << c.document;
  }
}

TEST(Parseanomalyjson, FieldsOfAllTrainingDataTexts) {
  const std::string document =
      Document("key-9", {{{"amount", {"1", "2"}}, {"city", {"Paris"}}, {"amount", {"99"}}},
                         {{"city", {"Rome", "Oslo"}}, {"hour", {}}}});
  const auto data = parseanomalyjson(document, "consumer-1");
  EXPECT_TRUE(data.err.ok());
  // Both rows carry the key: the array text loses only its outer brackets and quotes.
  EXPECT_EQ(data.kafkakey, "key-9\",\"key-9");
  EXPECT_EQ(data.count, 3);
  // The first object of a name in a text counts; a later text replaces it.
  const FieldMap expected{{"amount", {"1", "2"}}, {"city", {"Rome", "Oslo"}}, {"hour", {}}};
  EXPECT_EQ(data.fields, expected);
}

TEST(Parseanomalyjson, ValuesOfAnyJsonTypeAsText) {
  // TrainingData as a JSON array instead of a text, numbers among the values,
  // an object without a name, one without values.
  const std::string document =
      R"({"RowsAlignedData":[{"TrainingData":[{"Independentvariable":"a","Values":[1,2.5,"x",true]},)"
      R"({"Values":["lost"]},{"Independentvariable":"b"},{"Independentvariable":"c","Values":"7"}]}]})";
  const auto data = parseanomalyjson(document, "");
  const FieldMap expected{{"a", {"1", "2.5", "x", "true"}}, {"b", {}}, {"c", {"7"}}};
  EXPECT_EQ(data.fields, expected);
  EXPECT_EQ(data.kafkakey, "[]");
}

TEST(Parseanomalyjson, UnreadableDocumentsGiveNoFields) {
  for (const char* text :
       {"", "not json", "[1,2]", R"({"RowsAlignedData":"x"})", R"({"RowsAlignedData":[)"}) {
    testing::internal::CaptureStdout();
    const auto data = parseanomalyjson(text, "");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(data.err.ok()) << text;
    EXPECT_TRUE(data.fields.empty()) << text;
    EXPECT_EQ(data.count, 0) << text;
  }
  // A missing closing brace is completed.
  std::string truncated = Document("k", {{{"a", {"1"}}}});
  truncated.pop_back();
  EXPECT_EQ(parseanomalyjson(truncated, "").fields, (FieldMap{{"a", {"1"}}}));
}

TEST(Checkanomalymap, AFieldWithAnyNonNumberIsAStringField) {
  const FieldMap fields{{"mixed", {"1", "2.5", "x"}},
                        {"numbers", {"1", "2.5", "-3", "+4", "1e3", ".5"}},
                        {"empty", {}},
                        {"blank", {"1", ""}},
                        {"notfinite", {"1", "NaN"}},
                        {"huge", {"123456789012345678901234567890"}}};
  const auto split = checkanomalymap(fields);
  const peergroupanalysis::StringValues strings{
      {"blank", {"1", ""}}, {"mixed", {"1", "2.5", "x"}}, {"notfinite", {"1", "NaN"}}};
  EXPECT_EQ(split.strings, strings);
  ASSERT_EQ(split.numeric.size(), 3u);
  EXPECT_EQ(split.numeric.at("numbers"), (std::vector<double>{1, 2.5, -3, 4, 1000, 0.5}));
  EXPECT_TRUE(split.numeric.at("empty").empty());
  EXPECT_DOUBLE_EQ(split.numeric.at("huge")[0], 1.2345678901234568e29);
}

}  // namespace
