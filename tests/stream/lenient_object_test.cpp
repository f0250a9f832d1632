/*
 * Checks how ReadLenientObject turns collected message text, which may be cut short or joined from
 * several partitions, into one JSON object. A table of small texts goes through the reader and is
 * compared after Marshal, whose sorted members make the expected strings exact. A second test cuts
 * and joins two whole messages as a collection does, then looks members up directly.
 */
#include "stream/lenient_object.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace {

// Each case: collected text -> the object written compactly, or "" when the
// text is not an object.
TEST(LenientObject, ReadsCollectedTexts) {
  struct Case {
    const char* name;
    const char* text;
    const char* object;
  };
  constexpr Case cases[] = {
      {"complete object", R"({"b":"x","a":1})", R"({"a":1,"b":"x"})"},
      {"closing brace missing, comma added", R"({"a":1,"b":"x",)", R"({"a":1,"b":"x"})"},
      {"blanks before the brace", " \n\t{\"a\":true}", R"({"a":true})"},
      {"joined partitions merge", R"({"a":1,"b":2,{"c":3,"d":[1,2],)", R"({"a":1,"b":2,"c":3,"d":[1,2]})"},
      {"later member wins", R"({"a":1,"b":2,{"a":"new",)", R"({"a":"new","b":2})"},
      {"stops at a malformed value", R"({"a":1,"b":tru,"c":3})", R"({"a":1})"},
      {"stops at a missing colon", R"({"a" 1,"b":2})", R"({})"},
      {"stops at a cut nested value", R"({"a":1,"b":{"c":)", R"({"a":1})"},
      {"escaped quotes and braces in texts", R"({"a":"x\"}{y","b":null)", R"({"a":"x\"}{y","b":null})"},
      {"junk between members is skipped", R"({"a":1 ;; x "b":2})", R"({"a":1,"b":2})"},
      {"nested members in key order, markup escaped", R"({"z":{"y":1,"x":[1,{"b":2,"a":1.5}]},"m":"<&>"})",
       R"({"m":"\u003c\u0026\u003e","z":{"x":[1,{"a":1.5,"b":2}],"y":1}})"},
      {"empty object", "{", "{}"},
      {"array is not an object", R"(["a"])", ""},
      {"text before the brace", R"(x{"a":1})", ""},
      {"empty text", "", ""},
      {"only blanks", "  \n ", ""},
  };
  for (const auto& c : cases) {
    auto object = streamutils::ReadLenientObject(c.text);
    // An empty expected text stands for failure, so a successful read of an object without members
    // has to be written as "{}".
    if (*c.object == '\0') {
      ASSERT_FALSE(object.ok()) << c.name;
      EXPECT_EQ(object.message(), "not a JSON object") << c.name;
    } else {
      ASSERT_TRUE(object.ok()) << c.name << ": " << object.message();
      EXPECT_EQ(core::json::Marshal(*object), c.object) << c.name;
    }
  }
}

// The shape the stream reader delivers: each partition's newest message with
// its last character cut and a comma added.
TEST(LenientObject, ReadsPartitionResults) {
  // TrainingData holds JSON inside a string. Its escaped quotes, brackets and braces must stay
  // text and not end the value early.
  const std::string first =
      R"({"RowsAlignedData":[{"TrainingData":"[{\"Dependentvariable\":\"y\"}]"}],"Kafkakey":"k1"})";
  const std::string second = R"({"Kafkakey":"k2","Extra":{"n":2}})";
  // Only the outer brace is lost: the second message ends in "n":2}, after the cut, so Extra is
  // still closed.
  auto cut = [](const std::string& text) { return text.substr(0, text.size() - 1) + ","; };
  auto object = streamutils::ReadLenientObject(cut(first) + cut(second));
  ASSERT_TRUE(object.ok()) << object.message();
  // Both messages carry Kafkakey and the later one wins, while RowsAlignedData from the first
  // survives the merge.
  EXPECT_EQ((*object)["Kafkakey"], "k2");
  EXPECT_EQ((*object)["Extra"]["n"], 2);
  EXPECT_EQ((*object)["RowsAlignedData"][0]["TrainingData"], "[{\"Dependentvariable\":\"y\"}]");
}

}  // namespace
