/*
 * Checks the text form of formula trees in both directions and the errors for input that cannot be
 * read. A tree goes through SerializeOp and SerialOpToJson to text, and comes back through
 * SerialOpFromJson and ParseOp; two small helpers chain these steps, so most cases compare only
 * text, values or messages. Function names are parsed separately, alone and as separated lists.
 * Expected errors are compared as whole strings, so rewording a message means changing it here
 * too. Two chain builders make trees right at the depth limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json.h"
#include "gp/op/serial.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

using core::json::Json;
using testing::Prefix;

// An error from either stage, reading the JSON form or building the tree, comes back as the same
// kind of result, so callers see only the message and not which stage refused.
core::Result<OpPtr> ParseJsonText(const std::string& text) {
  ASSIGN_OR_RETURN(SerialOp serial, SerialOpFromJson(Json::parse(text)));
  return ParseOp(serial);
}

// The inverse of ParseJsonText: feeding its output back in must give an equal tree, which the
// round trip tests rely on.
std::string JsonText(const OpPtr& tree) { return core::json::Marshal(SerialOpToJson(SerializeOp(tree))); }

TEST(ParseFunc, KnownNamesUnknownNames) {
  for (const char* name :
       {"abs", "cos", "sin", "neg", "inv", "square", "add", "sub", "mul", "div", "max", "min", "if"}) {
    auto function = ParseFunc(name);
    ASSERT_TRUE(function.ok()) << name;
    EXPECT_EQ(name, (*function)->Name());
    // A parsed name gives a bare node: its operand slots exist up to the arity but are empty until
    // someone fills them.
    for (unsigned i = 0; i < (*function)->Arity(); ++i) EXPECT_FALSE((*function)->Operand(i)) << name;
  }
  // Names match exactly: case counts, a trailing space is not trimmed, and the names of leaves
  // such as x0 are not functions.
  for (const char* name : {"foo", "Add", "ADD", "add ", "", "x0", "const"}) {
    auto function = ParseFunc(name);
    ASSERT_FALSE(function.ok()) << name;
    EXPECT_EQ(std::string("Unknown function name '") + name + "'", function.message());
  }
}

TEST(ParseFunc, ListsSplitAtTheSeparator) {
  auto functions = ParseFuncs("add,sub,mul,div", ",");
  ASSERT_TRUE(functions.ok());
  std::vector<std::string> names;
  for (const OpPtr& f : *functions) names.push_back(f->Name());
  EXPECT_EQ((std::vector<std::string>{"add", "sub", "mul", "div"}), names);

  auto single = ParseFuncs("sin", ",");
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(1u, single->size());

  // The separator is used as a whole string, not as a set of characters or a single one. Splitting
  // at ";" alone would leave " min", which is an unknown name because spaces are kept.
  auto other = ParseFuncs("max; min", "; ");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(2u, other->size());

  struct Case {
    std::string text;
    std::string error;
  };
  // The first bad name from the left is the one reported. Empty pieces are not skipped, so a
  // doubled or trailing separator yields the name ''.
  for (const Case& c : std::vector<Case>{{"add,foo", "Unknown function name 'foo'"},
                                         {"foo,bar", "Unknown function name 'foo'"},
                                         {"add,,sub", "Unknown function name ''"},
                                         {"add,sub,", "Unknown function name ''"},
                                         {"add, sub", "Unknown function name ' sub'"}}) {
    auto result = ParseFuncs(c.text, ",");
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(c.error, result.message()) << c.text;
  }
}

TEST(SerialOp, WritesTheStoredForm) {
  // The text is compared byte for byte, which fixes the member order as well. Values are written
  // as strings even for numbers and variable indexes, and leaves carry an empty operand list.
  EXPECT_EQ(
      "{\"type\":\"func\",\"value\":\"add\",\"operands\":[{\"type\":\"var\",\"value\":\"0\",\"operands\":[]},"
      "{\"type\":\"const\",\"value\":\"2.5\",\"operands\":[]}]}",
      JsonText(Add(Var(0), Const(2.5))));
  // Small constants are written out in decimal digits, without an exponent, and whole numbers
  // without a decimal point.
  EXPECT_EQ("{\"type\":\"const\",\"value\":\"0.00001\",\"operands\":[]}", JsonText(Const(0.00001)));
  EXPECT_EQ("{\"type\":\"const\",\"value\":\"-3\",\"operands\":[]}", JsonText(Const(-3)));
  EXPECT_EQ("{\"type\":\"var\",\"value\":\"12\",\"operands\":[]}", JsonText(Var(12)));
}

TEST(SerialOp, RoundTripKeepsTextAndValues) {
  // The fixed seed makes the same hundred trees on each run, so a failure can be repeated.
  core::Rng rng(99);
  const Matrix X = testing::RandomMatrix(rng, 3, 50, -2, 2);
  for (int t = 0; t < 100; ++t) {
    const OpPtr tree = testing::RandomTree(rng, 5, 3);
    auto back = ParseJsonText(JsonText(tree));
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(tree->String(), (*back)->String());
    // Both notations are compared, since Prefix spells out each node and shows a changed shape
    // directly.
    EXPECT_EQ(Prefix(tree), Prefix(*back));
    auto before = tree->Eval(X);
    auto after = (*back)->Eval(X);
    ASSERT_TRUE(before.ok() && after.ok());
    for (size_t i = 0; i < before->size(); ++i) {
      // NaN is not equal to itself, so rows where the formula gives NaN need their own check. The
      // other rows must match exactly, without a tolerance, because no constant may lose a bit on
      // the way.
      if (std::isnan((*before)[i])) {
        EXPECT_TRUE(std::isnan((*after)[i]));
      } else {
        EXPECT_EQ((*before)[i], (*after)[i]) << tree->String();
      }
    }
  }
}

TEST(SerialOp, ConstantsRoundTripExactly) {
  const double kInf = std::numeric_limits<double>::infinity();
  // The values sit where number formatting tends to lose something: 0.1 + 0.2 needs 17 significant
  // digits, 4.9e-324 is the smallest positive double, 1.7976931348623157e308 is the largest finite
  // one, and the infinities have no digits at all.
  for (double value :
       {0.1 + 0.2, 1e-300, 4.9e-324, 1.7976931348623157e308, -0.0, 123456789.125, -kInf, kInf}) {
    auto back = ParseJsonText(JsonText(Const(value)));
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(value, (*back)->Value());
    // -0.0 == 0.0 holds, so the comparison above would not notice a lost sign of zero.
    EXPECT_EQ(std::signbit(value), std::signbit((*back)->Value()));
  }
  // Kept out of the loop because its equality check can never hold for NaN.
  auto nan = ParseJsonText(JsonText(Const(std::numeric_limits<double>::quiet_NaN())));
  ASSERT_TRUE(nan.ok()) << nan.message();
  EXPECT_TRUE(std::isnan((*nan)->Value()));
}

TEST(SerialOp, LenientWhereTheFormAllows) {
  // The type text of a function is not checked; missing or null operands are none.
  auto function =
      ParseJsonText(R"({"type":"whatever","value":"neg","operands":[{"type":"var","value":"2"}]})");
  ASSERT_TRUE(function.ok()) << function.message();
  EXPECT_EQ("neg(x2)", Prefix(*function));
  auto leaf = ParseJsonText(R"({"type":"const","value":"1.5","operands":null})");
  ASSERT_TRUE(leaf.ok()) << leaf.message();
  EXPECT_EQ(1.5, (*leaf)->Value());
}

TEST(SerialOp, MalformedInputFailsWithAClearError) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Each entry breaks one rule. An index must be plain digits, so a sign, a fraction or an empty
  // text is refused, and 99999999999 is well formed but too large. Constants must be used up to
  // the last character, and 1e999 exceeds the range of a double. The operand count must equal the
  // arity, which is 0 for leaves. An error in a nested node is reported just like one at the root.
  const std::vector<Case> cases = {
      {R"({"type":"var","value":"x","operands":[]})", "Invalid variable index 'x': not a decimal integer"},
      {R"({"type":"var","value":"-1","operands":[]})", "Invalid variable index '-1': not a decimal integer"},
      {R"({"type":"var","value":"1.5","operands":[]})",
       "Invalid variable index '1.5': not a decimal integer"},
      {R"({"type":"var","value":"","operands":[]})", "Invalid variable index '': not a decimal integer"},
      {R"({"type":"var","value":"99999999999","operands":[]})",
       "Invalid variable index '99999999999': value out of range"},
      {R"({"type":"const","value":"abc","operands":[]})", "Invalid constant 'abc': not a number"},
      {R"({"type":"const","value":"1.5x","operands":[]})", "Invalid constant '1.5x': not a number"},
      {R"({"type":"const","value":"1e999","operands":[]})", "Invalid constant '1e999': value out of range"},
      {R"({"type":"func","value":"foo","operands":[]})", "Unknown function name 'foo'"},
      {R"({"type":"func","value":"neg","operands":[{"type":"func","value":"bar","operands":[]}]})",
       "Unknown function name 'bar'"},
      {R"({"type":"func","value":"add","operands":[{"type":"var","value":"0","operands":[]}]})",
       "Formula node 'add' lists 1 operands but takes 2"},
      {R"({"type":"func","value":"neg","operands":[]})", "Formula node 'neg' lists 0 operands but takes 1"},
      {R"({"type":"var","value":"0","operands":[{"type":"var","value":"0","operands":[]}]})",
       "Formula node '0' lists 1 operands but takes 0"},
      {R"([1,2])", "Formula node is not a JSON object"},
      {R"({"type":5,"value":"add","operands":[]})", "Formula node \"type\" is not a string"},
      {R"({"type":"var","value":0,"operands":[]})", "Formula node \"value\" is not a string"},
      {R"({"type":"func","value":"neg","operands":{}})", "Formula node \"operands\" is not a list"},
      {R"({"type":"func","value":"neg","operands":[7]})", "Formula node is not a JSON object"},
  };
  for (const Case& c : cases) {
    auto result = ParseJsonText(c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(c.error, result.message()) << c.json;
  }
}

// A chain of `levels` neg nodes above x0, built without copying the chain.
SerialOp NegChain(unsigned levels) {
  SerialOp chain{"var", "0", {}};
  for (unsigned i = 0; i < levels; ++i) {
    SerialOp parent{"func", "neg", {}};
    // The move leaves the old chain without usable contents; the next line gives it a new value
    // before it is read again. A copy here would duplicate the whole chain at every level.
    parent.Operands.push_back(std::move(chain));
    chain = std::move(parent);
  }
  return chain;
}

// Builds the same chain directly as JSON. Only the single leaf goes through SerialOpToJson, so the
// deep form reaches SerialOpFromJson without depending on the writer.
Json NegChainJson(unsigned levels) {
  Json chain = SerialOpToJson(SerialOp{"var", "0", {}});
  for (unsigned i = 0; i < levels; ++i) {
    Json parent = {{"type", "func"}, {"value", "neg"}, {"operands", Json::array()}};
    parent["operands"].push_back(std::move(chain));
    chain = std::move(parent);
  }
  return chain;
}

TEST(SerialOp, RefusesTreesDeeperThanTheLimit) {
  // kMaxSerialDepth neg nodes put the leaf one level too deep.
  auto parsed = ParseOp(NegChain(kMaxSerialDepth));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ("Formula tree is deeper than 1000 levels", parsed.message());

  // The reader of the JSON form has to enforce the limit by itself, since it goes through the
  // nesting before ParseOp sees anything.
  auto read = SerialOpFromJson(NegChainJson(kMaxSerialDepth));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ("Formula tree is deeper than 1000 levels", read.message());

  // The limit counts the leaf as a level: 999 neg nodes and x0 make 1000 levels and pass, while
  // 1000 neg nodes and x0 make 1001 and are refused.
  EXPECT_TRUE(ParseOp(NegChain(kMaxSerialDepth - 1)).ok());
  EXPECT_TRUE(SerialOpFromJson(NegChainJson(kMaxSerialDepth - 1)).ok());
}

}  // namespace
}  // namespace symreg::op
