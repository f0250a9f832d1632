/*
 * Checks that metric names parse to the right metrics and that these give values worked out by
 * hand. Most value tests go through Score, which parses a name with Parse, applies the metric and
 * hands back a plain number. The confusion matrix, WeightedPearson and the gradients are also
 * called directly, since a score alone would not show their counts, sign or per-row values. Inputs
 * are given as true labels first, then predictions, then optional weights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gp/metrics/confusion.h"
#include "gp/metrics/metric.h"
#include "gp/metrics/pearson.h"

namespace symreg::metrics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Values = std::vector<double>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed parse is
// recorded and gives a null pointer, so callers must check the pointer before they use it.
MetricPtr Parse(const std::string& name, int cls = 1) {
  auto metric = ParseMetric(name, cls);
  EXPECT_TRUE(metric.ok()) << name << ": " << metric.message();
  return metric.ok() ? *metric : nullptr;
}

// Failures give NaN, which no EXPECT_DOUBLE_EQ or EXPECT_NEAR accepts. Tests that expect NaN still
// notice an error, because the failed parse or Apply has already been recorded here.
double Score(const std::string& name, const Values& yTrue, const Values& yPred,
             const Values* weights = nullptr, int cls = 1) {
  MetricPtr metric = Parse(name, cls);
  if (!metric) return kNaN;
  auto score = metric->Apply(yTrue, yPred, weights);
  EXPECT_TRUE(score.ok()) << name << ": " << score.message();
  return score.ok() ? *score : kNaN;
}

TEST(ParseMetric, NamesAndFlags) {
  struct Case {
    std::string name;
    bool classification, biggerIsBetter, probabilities;
  };
  const std::vector<Case> cases = {
      {"logloss", true, false, true},
      {"accuracy", true, true, false},
      {"precision", true, true, false},
      {"macro_precision", true, true, false},
      {"micro_precision", true, true, false},
      {"weighted_precision", true, true, false},
      {"recall", true, true, false},
      {"macro_recall", true, true, false},
      {"micro_recall", true, true, false},
      {"weighted_recall", true, true, false},
      {"f1", true, true, false},
      {"macro_f1", true, true, false},
      {"micro_f1", true, true, false},
      {"weighted_f1", true, true, false},
      {"mae", false, false, false},
      {"mse", false, false, false},
      {"rmse", false, false, false},
      {"r2", false, true, false},
      {"pearson", false, true, false},
  };
  for (const Case& c : cases) {
    MetricPtr metric = Parse(c.name);
    ASSERT_TRUE(metric);
    EXPECT_EQ(c.name, metric->String());
    EXPECT_EQ(c.classification, metric->Classification()) << c.name;
    EXPECT_EQ(c.biggerIsBetter, metric->BiggerIsBetter()) << c.name;
    EXPECT_EQ(c.probabilities, metric->NeedsProbabilities()) << c.name;

    // The negative wraps it: own name, flipped direction, other flags kept.
    MetricPtr negative = Parse("neg_" + c.name);
    ASSERT_TRUE(negative);
    EXPECT_EQ("neg_" + c.name, negative->String());
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<const Negative>(negative)) << c.name;
    EXPECT_EQ(!c.biggerIsBetter, negative->BiggerIsBetter()) << c.name;
    EXPECT_EQ(c.classification, negative->Classification()) << c.name;
    EXPECT_EQ(c.probabilities, negative->NeedsProbabilities()) << c.name;
  }
  // Parsing must yield the concrete type, not just a metric with the right name and flags, as
  // callers may cast to it.
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<const MSE>(Parse("mse")));
}

TEST(ParseMetric, ClassLabelReachesTheOneClassKinds) {
  auto precision = std::dynamic_pointer_cast<const Precision>(Parse("precision", 2));
  ASSERT_NE(nullptr, precision);
  EXPECT_EQ(2.0, precision->Class);
  auto recall = std::dynamic_pointer_cast<const Recall>(Parse("recall", -1));
  ASSERT_NE(nullptr, recall);
  EXPECT_EQ(-1.0, recall->Class);
  // The label decides what is measured.
  const Values y = {0, 0, 1, 1}, p = {0, 1, 1, 1};
  // Class 1 is predicted three times and is right twice, giving 2/3. Class 0 is predicted once and
  // is right, giving 1.
  EXPECT_DOUBLE_EQ(2.0 / 3, Score("precision", y, p, nullptr, 1));
  EXPECT_DOUBLE_EQ(1.0, Score("precision", y, p, nullptr, 0));
}

TEST(ParseMetric, UnknownNames) {
  struct Case {
    std::string name;
    std::string error;
  };
  // One neg_ prefix is taken off before the lookup and the error quotes what is left, so
  // neg_neg_mse is reported as 'neg_mse' and neg_ alone as ''. The lookup is exact: upper case or
  // a leading space makes a name unknown.
  const std::vector<Case> cases = {
      {"foo", "Unknown metric name: 'foo'"},
      {"neg_foo", "Unknown metric name: 'foo'"},
      {"neg_neg_mse", "Unknown metric name: 'neg_mse'"},
      {"MSE", "Unknown metric name: 'MSE'"},
      {"", "Unknown metric name: ''"},
      {"neg_", "Unknown metric name: ''"},
      {" mse", "Unknown metric name: ' mse'"},
  };
  for (const Case& c : cases) {
    auto metric = ParseMetric(c.name, 1);
    ASSERT_FALSE(metric.ok()) << c.name;
    EXPECT_EQ(c.error, metric.message());
  }
}

TEST(MetricApply, EveryMetricChecksLengths) {
  const std::vector<std::string> names = {"logloss",
                                          "accuracy",
                                          "precision",
                                          "macro_precision",
                                          "micro_precision",
                                          "weighted_precision",
                                          "recall",
                                          "macro_recall",
                                          "micro_recall",
                                          "weighted_recall",
                                          "f1",
                                          "macro_f1",
                                          "micro_f1",
                                          "weighted_f1",
                                          "mae",
                                          "mse",
                                          "rmse",
                                          "r2",
                                          "pearson",
                                          "neg_mse",
                                          "neg_macro_f1"};
  // The three lengths differ so that the second number in the message tells which list was
  // refused: 2 for the predictions, 1 for the weights.
  const Values three = {1, 0, 1}, two = {1, 0}, one = {1};
  for (const std::string& name : names) {
    MetricPtr metric = Parse(name);
    ASSERT_TRUE(metric);
    auto predictions = metric->Apply(three, two);
    ASSERT_FALSE(predictions.ok()) << name;
    EXPECT_EQ("Mismatched lengths: len(yTrue) != len(yPred) (3 != 2)", predictions.message()) << name;
    auto weights = metric->Apply(three, three, &one);
    ASSERT_FALSE(weights.ok()) << name;
    EXPECT_EQ("Mismatched lengths: len(yTrue) != len(yPred) (3 != 1)", weights.message()) << name;
  }
}

TEST(MetricApply, RegressionValues) {
  // The errors are 0, 0 and 2. Unweighted, the squares average to 4/3. With w the last row counts
  // twice and the divisor is the weight sum, not the row count: mse is 2 * 4 / 4 = 2 and mae is 2
  // * 2 / 4 = 1.
  const Values y = {1, 2, 3}, p = {1, 2, 5}, w = {1, 1, 2};
  EXPECT_DOUBLE_EQ(4.0 / 3, Score("mse", y, p));
  EXPECT_DOUBLE_EQ(2.0, Score("mse", y, p, &w));
  EXPECT_DOUBLE_EQ(std::sqrt(4.0 / 3), Score("rmse", y, p));
  EXPECT_DOUBLE_EQ(-4.0 / 3, Score("neg_mse", y, p));
  EXPECT_DOUBLE_EQ(2.0 / 3, Score("mae", y, p));
  EXPECT_DOUBLE_EQ(4.0 / 4, Score("mae", y, p, &w));
  // ȳ = 2, SST = 2, SSR = 4.
  EXPECT_DOUBLE_EQ(-1.0, Score("r2", y, p));
  // Weighted: ȳ = 9/4, SST = 11/4, SSR = 8.
  EXPECT_DOUBLE_EQ(1 - 8 / 2.75, Score("r2", y, p, &w));
  // A perfect fit scores 1, the upper end of r2; the negative turns it into -1, so that smaller is
  // better.
  EXPECT_DOUBLE_EQ(1.0, Score("r2", y, y));
  EXPECT_DOUBLE_EQ(-1.0, Score("neg_r2", y, y));
}

TEST(MetricApply, AbsolutePearsonAndItsWeights) {
  // The metric drops the sign, so a rising and a falling line both score 1. WeightedPearson below
  // keeps it.
  EXPECT_DOUBLE_EQ(1.0, Score("pearson", {1, 2, 3}, {2, 4, 6}));
  EXPECT_DOUBLE_EQ(1.0, Score("pearson", {1, 2, 3}, {3, 2, 1}));
  // Deviations (-1.5, -0.5, 0.5, 1.5) and (-1.5, 0.5, -0.5, 1.5): 4 / 5.
  EXPECT_DOUBLE_EQ(0.8, Score("pearson", {1, 2, 3, 4}, {1, 3, 2, 4}));
  // Zero weights remove the two middle rows. What remains, (1, 1) and (4, 4), lies on one line, so
  // 0.8 becomes 1.
  const Values onlyEnds = {1, 0, 0, 1};
  EXPECT_DOUBLE_EQ(1.0, Score("pearson", {1, 2, 3, 4}, {1, 3, 2, 4}, &onlyEnds));
  EXPECT_DOUBLE_EQ(-0.8, WeightedPearson({1, 2, 3, 4}, {4, 2, 3, 1}));
  // A constant list has no variance, so the correlation has no defined value and comes out as NaN
  // rather than 0.
  EXPECT_TRUE(std::isnan(WeightedPearson({1, 1, 1}, {1, 2, 3})));
}

TEST(MetricApply, LogLossClipsProbabilities) {
  // Both rows give the true outcome a probability of 0.8, since the second has label 0 and 1 - 0.2
  // = 0.8. The mean loss is therefore the loss of either row.
  EXPECT_NEAR(-std::log(0.8), Score("logloss", {1, 0}, {0.8, 0.2}), 1e-12);
  const Values w = {3, 1};
  EXPECT_NEAR(-(3 * std::log(0.8) + std::log(0.5)) / 4, Score("logloss", {1, 0}, {0.8, 0.5}, &w), 1e-12);
  // p = 0 reads as 0.00001 and p = 1 as 0.99999: finite.
  EXPECT_NEAR(-std::log(0.00001), Score("logloss", {1}, {0}), 1e-9);
  // The tolerance is wider here because 1 - 0.99999 is not exactly 0.00001 in floating point, and
  // the logarithm of such a small number carries that relative error on.
  EXPECT_NEAR(-std::log(1 - 0.99999), Score("logloss", {0}, {1}), 1e-6);
  EXPECT_NEAR(-std::log(0.00001), Score("logloss", {1}, {-5}), 1e-9);
}

TEST(MetricApply, AccuracyComparesLabelsExactly) {
  EXPECT_DOUBLE_EQ(0.75, Score("accuracy", {0, 1, 1, 0}, {0, 1, 0, 0}));
  const Values w = {1, 1, 2, 0};
  // Rows 0, 1 and 3 are right, with weights 1, 1 and 0. That is 2 out of a weight sum of 4, so the
  // wrong row of weight 2 pulls the score from 0.75 to 0.5.
  EXPECT_DOUBLE_EQ(0.5, Score("accuracy", {0, 1, 1, 0}, {0, 1, 0, 0}, &w));
  EXPECT_DOUBLE_EQ(0.5, Score("accuracy", {1, 1}, {1.0, 0.9999}));
  // NaN never equals NaN, so a NaN label counts as wrong even when the prediction is NaN too.
  EXPECT_DOUBLE_EQ(0.0, Score("accuracy", {kNaN}, {kNaN}));
}

// Apply must succeed as well as give NaN, because Score records a failed result. An empty input is
// thus no error, and whoever uses the score has to expect NaN.
TEST(MetricApply, EmptyInputIsNotGuarded) {
  for (const char* name : {"mse", "mae", "accuracy", "macro_precision", "micro_recall", "weighted_f1"}) {
    EXPECT_TRUE(std::isnan(Score(name, {}, {}))) << name;
  }
}

// y = (0, 0, 1, 1, 1, 2) against p = (0, 1, 1, 1, 0, 1):
//   class 0: TP 1, FP 1, FN 1 -> P 1/2, R 1/2, F1 1/2, support 2
//   class 1: TP 2, FP 2, FN 1 -> P 1/2, R 2/3, F1 4/7, support 3
//   class 2: TP 0, FP 0, FN 1 -> P 0,   R 0,   F1 0,   support 1
TEST(MetricApply, ConfusionMetricValues) {
  const Values y = {0, 0, 1, 1, 1, 2}, p = {0, 1, 1, 1, 0, 1};
  struct Case {
    std::string name;
    int cls;
    double expected;
  };
  // The averages differ in how they combine classes. Macro precision is the plain mean (1/2 + 1/2
  // + 0) / 3 = 1/3, while weighted precision uses the supports: (2 * 1/2 + 3 * 1/2 + 0) / 6 =
  // 5/12. Micro pools the counts: 3 right out of 6. Macro F1 is the harmonic mean of macro
  // precision 1/3 and macro recall 7/18, which is 14/39, not the mean of the class F1 values.
  // Weighted F1 does average those: (2 * 1/2 + 3 * 4/7) / 6 = 19/42. Class 5 never occurs, and its
  // precision is 0, not NaN.
  const std::vector<Case> cases = {
      {"precision", 0, 0.5},
      {"precision", 1, 0.5},
      {"precision", 2, 0.0},
      {"precision", 5, 0.0},
      {"macro_precision", 1, 1.0 / 3},
      {"micro_precision", 1, 0.5},
      {"weighted_precision", 1, 5.0 / 12},
      {"recall", 0, 0.5},
      {"recall", 1, 2.0 / 3},
      {"recall", 2, 0.0},
      {"macro_recall", 1, 7.0 / 18},
      {"micro_recall", 1, 0.5},
      {"weighted_recall", 1, 0.5},
      {"f1", 0, 0.5},
      {"f1", 1, 4.0 / 7},
      {"f1", 2, 0.0},
      {"macro_f1", 1, 14.0 / 39},
      {"micro_f1", 1, 0.5},
      {"weighted_f1", 1, 19.0 / 42},
      {"neg_weighted_f1", 1, -19.0 / 42},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.expected, Score(c.name, y, p, nullptr, c.cls), 1e-12) << c.name << " class " << c.cls;
  }
}

TEST(MetricApply, ConfusionMetricsUseWeights) {
  // Counts become weight sums. Label 0 is predicted rightly with weight 2 and wrongly with 5, so
  // its precision is 2/7. Label 1 is found with weight 3 and missed with 5, so its recall is 3/8.
  const Values y = {0, 1, 1}, p = {0, 1, 0}, w = {2, 3, 5};
  EXPECT_DOUBLE_EQ(2.0 / 7, Score("precision", y, p, &w, 0));
  EXPECT_DOUBLE_EQ(3.0 / 8, Score("recall", y, p, &w, 1));
}

TEST(MetricApply, F1WithoutAnyCountIsNaN) {
  // Class 7 has no true positives, false positives or false negatives, which leaves 0/0. Class 2
  // in the table above has one false negative and so scores 0 instead.
  EXPECT_TRUE(std::isnan(Score("f1", {0, 1}, {0, 1}, nullptr, 7)));
}

TEST(ConfusionMatrix, CountsAndTerms) {
  auto cm = MakeConfusionMatrix({0, 0, 1, 1, 1, 2}, {0, 1, 1, 1, 0, 1});
  ASSERT_TRUE(cm.ok());
  EXPECT_EQ((Values{0, 1, 2}), cm->Classes());
  // At takes the true label first and the predicted one second: the single row of class 2 was
  // predicted as 1, so At(2, 1) is 1. A label the matrix does not hold, such as 5, reads as 0.
  EXPECT_EQ(2.0, cm->At(1, 1));
  EXPECT_EQ(1.0, cm->At(2, 1));
  EXPECT_EQ(0.0, cm->At(2, 2));
  EXPECT_EQ(0.0, cm->At(5, 0));
  EXPECT_EQ(2.0, cm->FalsePositives(1));
  EXPECT_EQ(1.0, cm->FalseNegatives(1));
  EXPECT_EQ(3.0, cm->Support(1));

  // A label that is predicted but never true has no false positives.
  auto never = MakeConfusionMatrix({0, 0}, {1, 0});
  ASSERT_TRUE(never.ok());
  EXPECT_EQ(0.0, never->FalsePositives(1));
  // Classes lists true labels only, so the predicted 1 is absent.
  EXPECT_EQ((Values{0}), never->Classes());

  const Values weights = {2, 3, 5};
  auto weighted = MakeConfusionMatrix({0, 1, 1}, {0, 1, 0}, &weights);
  ASSERT_TRUE(weighted.ok());
  EXPECT_EQ(5.0, weighted->At(1, 0));

  auto mismatch = MakeConfusionMatrix({0, 1}, {0});
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ("Mismatched lengths: len(yTrue) != len(yPred) (2 != 1)", mismatch.message());
}

TEST(ConfusionMatrix, NaNLabelsMatchNothing) {
  // The four rows cover each pairing of NaN and 1 as true and predicted label. Only the pair (1,
  // 1) can count as a match, since a lookup by NaN finds no entry.
  auto cm = MakeConfusionMatrix({kNaN, kNaN, 1, 1}, {1, kNaN, 1, kNaN});
  ASSERT_TRUE(cm.ok());
  const Values classes = cm->Classes();
  ASSERT_EQ(3u, classes.size());  // each NaN row is a class of its own
  EXPECT_TRUE(std::isnan(classes[0]) && std::isnan(classes[1]));
  EXPECT_EQ(1.0, classes[2]);
  EXPECT_EQ(0.0, cm->At(kNaN, 1));
  EXPECT_EQ(0.0, cm->TruePositives(kNaN));
  EXPECT_EQ(1.0, cm->TruePositives(1));
  EXPECT_EQ(1.0, cm->FalsePositives(1));  // the NaN row predicted as 1
  EXPECT_EQ(1.0, cm->FalseNegatives(1));  // the row of 1 predicted as NaN
  // Precision of 1 is 1/2, of each NaN class 0.
  EXPECT_DOUBLE_EQ(1.0 / 6, Score("macro_precision", {kNaN, kNaN, 1, 1}, {1, kNaN, 1, kNaN}));
}

TEST(DiffMetric, Gradients) {
  struct Case {
    std::string name;
    Values yTrue, yPred, expected;
  };
  // Each gradient belongs to one row and is not divided by the row count. For mse it is 2 * (p -
  // y): 2 * (0 - 2) = -4. For mae it is the sign of p - y, with -1 where the error is zero, as in
  // the middle row. For logloss it is p - y: 0.75 - 1 = -0.25. The inputs are exact in binary, so
  // the lists can be compared with plain equality.
  const std::vector<Case> cases = {
      {"mse", {1, 2}, {2, 0}, {2, -4}},
      {"mae", {1, 2, 3}, {2, 2, 0}, {1, -1, -1}},
      {"logloss", {1, 0}, {0.75, 0.25}, {-0.25, 0.25}},
  };
  for (const Case& c : cases) {
    auto metric = std::dynamic_pointer_cast<const DiffMetric>(Parse(c.name));
    ASSERT_TRUE(metric) << c.name;
    auto gradients = metric->Gradients(c.yTrue, c.yPred);
    ASSERT_TRUE(gradients.ok()) << c.name;
    EXPECT_EQ(c.expected, *gradients) << c.name;
    auto mismatch = metric->Gradients(c.yTrue, {1});
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ("Mismatched lengths: len(yTrue) != len(yPred) (" + std::to_string(c.yTrue.size()) + " != 1)",
              mismatch.message());
  }
  // A negative does not pass on the gradients of the metric it wraps: mse can be cast to
  // DiffMetric, neg_mse cannot.
  for (const char* name : {"rmse", "r2", "accuracy", "neg_mse"}) {
    EXPECT_FALSE(std::dynamic_pointer_cast<const DiffMetric>(Parse(name))) << name;
  }
}

}  // namespace
}  // namespace symreg::metrics
