/*
 * Checks how dotted paths read and write JSON. Read tests pass a document and a path to GetText,
 * or a parsed document to Get, and compare compact text; a path that leads nowhere yields empty
 * text from GetText and a false result from Get, while unreadable input is an error. Write tests
 * change one document in place through SetNumber and then compare the whole of it, so a stray
 * change elsewhere shows up too.
 */
#include "core/jsonpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::json::Json;
namespace jsonpath = core::jsonpath;

// A training document as the stream platform writes it: an array of rows, each
// carrying its variables as one JSON text.
constexpr const char* kTrainingDocument =
    R"({"RowsAlignedData":[)"
    R"({"Kafkakey":"k1","TrainingData":"[{\"Independentvariable\":\"amount\",\"Values\":[\"1\",\"2\"]}]"},)"
    R"({"Kafkakey":"k2"},)"
    R"({"Kafkakey":"k3","TrainingData":"[]"}]})";

TEST(JsonPathGet, TextCases) {
  struct Case {
    const char* document;
    const char* path;
    const char* text;  // compact JSON text; empty when the path leads nowhere
  };
  // A numeric step depends on the value it meets: in an array it is an index from zero, in an
  // object a member name. The step # maps the rest of the path over an array and skips elements
  // lacking it, so r.#.k over three rows with one k missing gives two values. A trailing # returns
  // the array itself, which is why r.#.v.# stays nested instead of being flattened.
  const Case cases[] = {
      {R"({"a":{"b":{"c":7}}})", "a.b.c", "7"},
      {R"({"a":{"b":{"c":7}}})", "a.b", R"({"c":7})"},
      {R"({"a":{"b":{"c":7}}})", "a.x", ""},
      {R"({"a":{"b":{"c":7}}})", "a.b.c.d", ""},
      {R"({"a":[10,20,30]})", "a.1", "20"},
      {R"({"a":[10,20,30]})", "a.3", ""},
      {R"({"a":{"1":"one"}})", "a.1", R"("one")"},
      {R"({"a":[10,20,30]})", "a.#", "[10,20,30]"},
      {R"({"a":{"b":1}})", "a.#", ""},
      {R"({"r":[{"k":"x"},{"z":1},{"k":"y"}]})", "r.#.k", R"(["x","y"])"},
      {R"({"r":[{"v":[1,2]},{"v":[3]}]})", "r.#.v.#", "[[1,2],[3]]"},
      {R"({"r":[]})", "r.#.k", "[]"},
      {R"({"a":1})", "", R"({"a":1})"},
      // Missing closing braces at the end are supplied.
      {R"({"numericstreams":{"amount":[1.5,2]})", "numericstreams.amount", "[1.5,2]"},
      {R"({"numericstreams":{"amount":[1.5,2])", "numericstreams.amount", "[1.5,2]"},
      {R"({"s":"a } inside"  )", "s", R"("a } inside")"},
  };
  for (const auto& c : cases) {
    auto text = jsonpath::GetText(c.document, c.path);
    ASSERT_TRUE(text.ok()) << c.document << " " << text.message();
    EXPECT_EQ(*text, c.text) << c.document << " path " << c.path;
  }
}

TEST(JsonPathGet, AllRowsOfTrainingDocument) {
  auto text = jsonpath::GetText(kTrainingDocument, "RowsAlignedData.#.TrainingData");
  ASSERT_TRUE(text.ok());
  auto parsed = Json::parse(*text);
  // These assertions stop the test before the indexing below, which needs an array of at least two
  // elements.
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), 2u);  // the row without TrainingData gives nothing
  EXPECT_EQ(parsed[0].get<std::string>(),
            R"([{"Independentvariable":"amount","Values":["1","2"]}])");
  EXPECT_EQ(parsed[1].get<std::string>(), "[]");

  EXPECT_EQ(*jsonpath::GetText(kTrainingDocument, "RowsAlignedData.#.Kafkakey"), R"(["k1","k2","k3"])");
}

TEST(JsonPathGet, UnreadableDocumentsAreErrors) {
  // Only missing closers at the very end can be supplied. A surplus brace, an open string, a
  // dangling comma or a missing comma between members stays an error, even when a closing brace is
  // absent as well.
  const char* bad[] = {"", "not json", R"({"a":1}})", R"({"a":"open string)", R"({"a":1,)", R"({"a":1 "b":2)"};
  for (const char* text : bad) {
    auto result = jsonpath::GetText(text, "a");
    EXPECT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.message(), "invalid JSON document");
  }
}

TEST(JsonPathGet, TruncatedArraysAreCompletedToo) {
  // Three levels are open here, so the closers have to come innermost first: ] then } then ].
  auto parsed = jsonpath::ParseLenient(R"([{"a":[1,2)");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->dump(), R"([{"a":[1,2]}])");
}

TEST(JsonPathGet, LiteralTopicNames) {
  // Topic names are member names, whatever characters they hold.
  const Json doc = Json::parse(R"({"numericstreams":{
      "plant.temp":[1,2],
      "plant":{"temp":[9]},
      "cpu*":[3],
      "cpu1":[4],
      "#":[5],
      "back\\slash":[6],
      "7":[7]}})");
  struct Case {
    const char* topic;
    const char* text;
  };
  // The name cpu? is absent but would match cpu1 if the question mark acted as a wildcard, so
  // empty text proves that the match is literal.
  const Case cases[] = {{"plant.temp", "[1,2]"}, {"cpu*", "[3]"},       {"#", "[5]"},
                        {"back\\slash", "[6]"},   {"7", "[7]"},          {"cpu?", ""},
                        {"plant", R"({"temp":[9]})"}};
  for (const auto& c : cases) {
    auto found = jsonpath::Get(doc, "numericstreams." + jsonpath::Escape(c.topic));
    EXPECT_EQ(found ? found->dump() : "", c.text) << c.topic;
  }
  // Unescaped, the dot still separates steps.
  EXPECT_EQ(jsonpath::Get(doc, "numericstreams.plant.temp")->dump(), "[9]");
}

TEST(JsonPathSet, SetsNumbers) {
  Json doc = Json::parse(R"({"a":{"b":1},"list":[{"x":0}]})");
  ASSERT_TRUE(jsonpath::SetNumber(doc, "a.b", 2.5).ok());
  // Neither new nor deep exists yet; the missing objects on the way are created.
  ASSERT_TRUE(jsonpath::SetNumber(doc, "a.new.deep", 3).ok());
  ASSERT_TRUE(jsonpath::SetNumber(doc, "list.0.x", -1).ok());
  // The C++ literal holds a single backslash, so the path is one step naming the member odd.name,
  // not two nested ones.
  ASSERT_TRUE(jsonpath::SetNumber(doc, "odd\\.name", 4).ok());
  EXPECT_EQ(core::json::Marshal(doc), R"({"a":{"b":2.5,"new":{"deep":3}},"list":[{"x":-1}],"odd.name":4})");

  // A default-constructed Json is null, and setting a member turns it into an object.
  Json null_doc;
  ASSERT_TRUE(jsonpath::SetNumber(null_doc, "m", 1).ok());
  EXPECT_EQ(core::json::Marshal(null_doc), R"({"m":1})");
}

TEST(JsonPathSet, RefusesWhatCannotHoldANumber) {
  Json doc = Json::parse(R"({"a":"text","list":[1]})");
  // The copy shows that a refused write leaves nothing behind, such as a half-built path. The four
  // refusals are a step below a string, an index past the end, a # that names no single element,
  // and NaN, which JSON cannot express.
  const Json before = doc;
  EXPECT_FALSE(jsonpath::SetNumber(doc, "a.b", 1).ok());
  EXPECT_FALSE(jsonpath::SetNumber(doc, "list.5", 1).ok());
  EXPECT_FALSE(jsonpath::SetNumber(doc, "list.#", 1).ok());
  EXPECT_FALSE(jsonpath::SetNumber(doc, "n", std::nan("")).ok());
  EXPECT_EQ(doc, before);
}

}  // namespace
