/*
 * Runs one program, an expression tree tied to a shared estimator, through prediction, fitness
 * evaluation, JSON storage, mutation and crossover. The estimator is held by pointer and supplies
 * the loss, the parsimony coefficient and the training data, so a test can change X, Y or W
 * between two calls of Evaluate and the same program sees the change. The trees are small enough
 * to work out results by hand. The mutation and crossover tests draw from seeded generators and
 * check properties, such as sizes and surviving variables, where the exact result depends on the
 * draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json.h"
#include "gp/op/operator.h"
#include "gp/op/tree.h"
#include "gpestimator/gp.h"
#include "gpestimator/program.h"

namespace {

namespace op = symreg::op;
namespace metrics = symreg::metrics;
using symreg::GP;
using symreg::Program;

// The estimator is filled by hand rather than through NewGP, so only the loss and the parsimony
// coefficient are set. A test that calls Evaluate must add X and Y itself.
std::shared_ptr<GP> EstimatorWith(metrics::MetricPtr loss, double parsimony = 0) {
  auto gp = std::make_shared<GP>();
  gp->LossMetric = std::move(loss);
  gp->GPConfig.ParsimonyCoeff = parsimony;
  return gp;
}

TEST(ProgramPredictTest, RefusesDataWithoutColumnsAndNaNResults) {
  const Program program(EstimatorWith(std::make_shared<metrics::MSE>()), op::Var(0));
  // A matrix without columns is refused with an error instead of giving an empty prediction.
  const auto empty = program.Predict({}, false);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "Program Length of X is <=1");
  // The program is just x0, so the NaN in the second row passes straight into the prediction and
  // makes the whole call fail, not only that row.
  const auto nan = program.Predict({{1, std::nan(""), 3}}, false);
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.message(), "yPred contains NaNs");
}

// The program returns x0 unchanged, so any difference between input and expected output comes from
// the mapping that the loss selects.
TEST(ProgramPredictTest, MapsValuesByTheKindOfLoss) {
  const op::Matrix X = {{-2, 0, 0.5, 3}};
  struct Case {
    const char* name;
    metrics::MetricPtr loss;
    bool proba;
    std::vector<double> expected;
  };
  // The logistic function turns a raw 0 into a probability of 0.5.
  const auto logistic = [](double y) { return 1 / (1 + std::exp(-y)); };
  // The label cut is strict: a raw value of 0 becomes 0, while 0.5 becomes 1. The proba flag
  // matters only for a classification loss; with MSE both settings return the raw values.
  const Case cases[] = {
      {"regression keeps raw values", std::make_shared<metrics::MSE>(), false, {-2, 0, 0.5, 3}},
      {"regression ignores proba", std::make_shared<metrics::MSE>(), true, {-2, 0, 0.5, 3}},
      {"labels, 0 maps to 0", std::make_shared<metrics::Accuracy>(), false, {0, 0, 1, 1}},
      {"probabilities", std::make_shared<metrics::LogLoss>(), true,
       {logistic(-2), logistic(0), logistic(0.5), logistic(3)}},
  };
  for (const Case& c : cases) {
    const Program program(EstimatorWith(c.loss), op::Var(0));
    const auto predicted = program.Predict(X, c.proba);
    ASSERT_TRUE(predicted.ok()) << c.name;
    ASSERT_EQ(predicted->size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_DOUBLE_EQ((*predicted)[i], c.expected[i]) << c.name;
  }
}

// Predictions are 1.25, 2.25 and 3.25 against targets 1, 2 and 5, so the squared errors are
// 0.0625, 0.0625 and 3.0625 and their mean is 1.0625. Three nodes at 0.5 each add 1.5, giving a
// fitness of 2.5625.
TEST(ProgramEvaluateTest, FitnessIsLossPlusParsimonyPerNode) {
  auto gp = EstimatorWith(std::make_shared<metrics::MSE>(), 0.5);
  // The outer vector holds columns: this is one input with three rows, not three inputs.
  gp->X = std::make_shared<const op::Matrix>(op::Matrix{{1, 2, 3}});
  gp->Y = std::make_shared<const std::vector<double>>(std::vector<double>{1, 2, 5});
  Program program(gp, op::Add(op::Var(0), op::Const(0.25)));  // 3 nodes
  const double mse = (0.0625 + 0.0625 + 1.75 * 1.75) / 3;
  const auto fitness = program.Evaluate();
  ASSERT_TRUE(fitness.ok());
  EXPECT_DOUBLE_EQ(*fitness, mse + 0.5 * 3);

  // Row weights reach the loss.
  gp->W = std::make_shared<const std::vector<double>>(std::vector<double>{1, 1, 2});
  // The last row now counts twice, so the error sum 6.25 is divided by the weight sum 4, not by
  // the row count. That gives 1.5625, plus the unchanged 1.5 for the nodes.
  const auto weighted = program.Evaluate();
  ASSERT_TRUE(weighted.ok());
  EXPECT_DOUBLE_EQ(*weighted, (0.0625 + 0.0625 + 2 * 1.75 * 1.75) / 4 + 1.5);
}

// Two outcomes are kept apart: a loss that comes out as NaN is still a successful evaluation with
// the worst fitness, while a failed prediction or a length mismatch is returned as an error.
TEST(ProgramEvaluateTest, NaNLossIsWorstAndErrorsPassThrough) {
  // Constant targets predicted exactly: R2 divides 0 by 0.
  auto gp = EstimatorWith(std::make_shared<metrics::Negative>(std::make_shared<metrics::R2>()));
  gp->X = std::make_shared<const op::Matrix>(op::Matrix{{2, 2, 2}});
  gp->Y = std::make_shared<const std::vector<double>>(std::vector<double>{2, 2, 2});
  Program program(gp, op::Var(0));
  const auto fitness = program.Evaluate();
  ASSERT_TRUE(fitness.ok());
  // Lower fitness is better, so positive infinity ranks behind any finite value. A NaN left in
  // place would compare false with everything and upset the ordering.
  EXPECT_EQ(*fitness, std::numeric_limits<double>::infinity());

  // Two targets now face three predictions.
  gp->Y = std::make_shared<const std::vector<double>>(std::vector<double>{2, 2});
  const auto mismatch = program.Evaluate();
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.message(), "Mismatched lengths: len(yTrue) != len(yPred) (2 != 3)");

  // X shrinks to two rows to match Y again, which leaves the NaN as the only reason to fail.
  gp->X = std::make_shared<const op::Matrix>(op::Matrix{{std::nan(""), 1}});
  const auto nan = program.Evaluate();
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.message(), "yPred contains NaNs");
}

TEST(ProgramJsonTest, WritesTheStoredFormAndReadsItBack) {
  const Program program(EstimatorWith(std::make_shared<metrics::MSE>()), op::Mul(op::Var(0), op::Const(3)));
  const auto json = program.MarshalJSON();
  ASSERT_TRUE(json.ok());
  // The comparison is on the exact text, so member order counts, as does writing variable indexes
  // and constants as strings and giving leaves an empty operand list.
  EXPECT_EQ(core::json::Marshal(*json),
            R"({"op":{"type":"func","value":"mul","operands":[{"type":"var","value":"0","operands":[]},)"
            R"({"type":"const","value":"3","operands":[]}]},"loss_metric":"mse"})");

  // This tree covers what the first one does not: a unary function, a very small constant, a
  // negative constant and a wrapped loss.
  const Program complex(EstimatorWith(std::make_shared<metrics::Negative>(std::make_shared<metrics::R2>())),
                        op::Sub(op::Div(op::Var(2), op::Const(0.00001)), op::Square(op::Add(op::Var(0), op::Const(-2.5)))));
  const auto written = complex.MarshalJSON();
  ASSERT_TRUE(written.ok());
  // The receiving program starts without a tree; reading has to supply both the tree and an
  // estimator that carries the loss.
  Program read;
  ASSERT_TRUE(read.UnmarshalJSON(core::json::Json::parse(core::json::Marshal(*written))).ok());
  EXPECT_EQ(read.String(), complex.String());
  EXPECT_EQ(read.GP->LossMetric->String(), "neg_r2");
  // Three columns are needed because the tree refers to x2, even though it never uses x1.
  const op::Matrix X = {{1, -3, 0.5}, {0, 0, 0}, {2, 4, -1}};
  const auto expected = complex.Predict(X, false);
  const auto actual = read.Predict(X, false);
  ASSERT_TRUE(expected.ok());
  ASSERT_TRUE(actual.ok());
  // Exact equality, not closeness: constants must not lose digits on their way through the text.
  EXPECT_EQ(*actual, *expected);
}

TEST(ProgramJsonTest, RefusesBadFormsAndKeepsTheProgram) {
  struct Case {
    const char* json;
    const char* error;
  };
  // A missing member reads as an empty name, so leaving out the loss or the tree ends in the same
  // kind of error as an unknown name.
  const Case cases[] = {
      {R"({"op":{"type":"var","value":"0","operands":[]},"loss_metric":"foo"})", "Unknown metric name: 'foo'"},
      {R"({"op":{"type":"func","value":"pow","operands":[]},"loss_metric":"mse"})", "Unknown function name 'pow'"},
      {R"({"op":{"type":"var","value":"0"}})", "Unknown metric name: ''"},
      {R"({"loss_metric":"mse"})", "Unknown function name ''"},
      {R"([1,2])", "Program is not a JSON object"},
  };
  for (const Case& c : cases) {
    // The starting tree x4 and the loss mae occur in none of the inputs, so a half-applied read
    // would show in the checks below.
    Program program(EstimatorWith(std::make_shared<metrics::MAE>()), op::Var(4));
    const core::Status status = program.UnmarshalJSON(core::json::Json::parse(c.json));
    ASSERT_FALSE(status.ok()) << c.json;
    EXPECT_EQ(status.message(), c.error) << c.json;
    EXPECT_EQ(program.String(), "x4");
    EXPECT_EQ(program.GP->LossMetric->String(), "mae");
  }
  // A bad number is refused too.
  Program program;
  EXPECT_FALSE(program.UnmarshalJSON(core::json::Json::parse(
                                         R"({"op":{"type":"const","value":"x","operands":[]},"loss_metric":"mse"})"))
                   .ok());
  // The refused read left the program without a tree, and writing such a program is an error
  // rather than an empty form.
  EXPECT_FALSE(program.Op);
  EXPECT_FALSE(program.MarshalJSON().ok());
}

// A NewGP estimator with only one kind of mutation switched on.
std::shared_ptr<GP> MutatingEstimator(double hoist, double subtree, double point) {
  symreg::GPConfig config;
  config.LossMetric = std::make_shared<metrics::MSE>();
  config.Funcs = "add,sub,mul,div";
  // The smallest sizes will do, because these tests vary programs directly and never run the
  // search.
  config.NPopulations = config.NIndividuals = config.NGenerations = 1;
  config.PHoistMutation = hoist;
  config.PSubtreeMutation = subtree;
  config.PPointMutation = point;
  auto gp = symreg::NewGP(config);
  // A fatal ASSERT cannot be used in a function that returns a value, so a refused configuration
  // is only recorded here.
  EXPECT_TRUE(gp.ok()) << gp.message();
  return std::make_shared<GP>(std::move(*gp));
}

TEST(ProgramVariationTest, MutationIsFollowedBySimplification) {
  core::Rng rng(9);
  // Point mutation with a rate of 0 changes nothing, but the result is simplified.
  Program program(MutatingEstimator(0, 0, 1), op::Add(op::Var(0), op::Add(op::Const(2), op::Const(3))));
  program.Mutate(rng);
  EXPECT_EQ(program.String(), "x0+5");

  // Hoist mutations only: the tree never grows.
  const op::OpPtr big =
      op::Sub(op::Mul(op::Var(0), op::Add(op::Var(2), op::Var(3))), op::Div(op::Var(4), op::Sub(op::Var(0), op::Var(2))));
  for (int draw = 0; draw < 50; ++draw) {
    // Mutate replaces the tree inside the program, so each draw starts from a new program; the
    // generator is shared so that the draws differ.
    Program hoisted(MutatingEstimator(1, 0, 0), big);
    hoisted.Mutate(rng);
    // The bound is 11 nodes. Equality is allowed, since a draw may leave the tree as it is.
    EXPECT_LE(op::Size(hoisted.Op), op::Size(big));
  }
}

TEST(ProgramVariationTest, CrossoverNeedsAnotherProgramAndClonesAreIndependent) {
  core::Rng rng(10);
  auto gp = MutatingEstimator(0, 0, 1);
  Program a(gp, op::Add(op::Var(0), op::Var(2)));
  Program b(gp, op::Mul(op::Var(3), op::Var(4)));
  a.Crossover(b, rng);
  // Both trees start with three nodes, and a swap moves nodes without creating or losing any.
  EXPECT_EQ(op::Size(a.Op) + op::Size(b.Op), 6u);
  // The two programs exchanged subtrees: each holds a piece of the other, and
  // between them every variable is still there exactly once.
  const std::string mine = a.Op->String(), theirs = b.Op->String();
  EXPECT_TRUE(mine.find("x3") != std::string::npos || mine.find("x4") != std::string::npos) << mine;
  EXPECT_TRUE(theirs.find("x0") != std::string::npos || theirs.find("x2") != std::string::npos) << theirs;
  const std::string both = mine + " " + theirs;
  for (const char* variable : {"x0", "x2", "x3", "x4"}) {
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is absent, hence the second check.
    EXPECT_EQ(both.find(variable), both.rfind(variable)) << both;
    EXPECT_NE(both.find(variable), std::string::npos) << both;
  }

  // A genome of another type, with no tree to exchange; crossing with it must leave the program
  // untouched.
  struct Other : breed::Genome {
    std::unique_ptr<breed::Genome> Clone() const override { return std::make_unique<Other>(); }
    void Crossover(breed::Genome&, core::Rng&) override {}
    core::Result<double> Evaluate() override { return 0.0; }
    void Mutate(core::Rng&) override {}
    std::string String() const override { return "other"; }
  } other;
  const std::string before = a.String();
  a.Crossover(other, rng);
  EXPECT_EQ(a.String(), before);

  auto clone = a.Clone();
  // Giving the original a new tree must not reach the clone, which keeps its own pointer.
  a.Op = op::Var(7);
  EXPECT_EQ(clone->String(), before);
}

}  // namespace
