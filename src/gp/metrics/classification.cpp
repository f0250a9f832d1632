// Label metrics: accuracy, and precision, recall and F1 per class or combined
// over the classes (the true labels) of the confusion matrix.
#include <string>

#include "gp/metrics/confusion.h"
#include "gp/metrics/metric.h"

namespace symreg::metrics {
namespace {

// A label that was never predicted gives 0 instead of 0/0. With 3 true and 1 false positives the
// result is 3 / 4 = 0.75.
double PrecisionOf(const ConfusionMatrix& cm, double c) {
  const double tp = cm.TruePositives(c);
  const double fp = cm.FalsePositives(c);
  return tp + fp == 0 ? 0.0 : tp / (tp + fp);
}

double RecallOf(const ConfusionMatrix& cm, double c) {
  const double tp = cm.TruePositives(c);
  const double fn = cm.FalseNegatives(c);
  return tp + fn == 0 ? 0.0 : tp / (tp + fn);
}

// Unguarded: NaN when TP, FP and FN are all 0.
double F1Of(const ConfusionMatrix& cm, double c) {
  const double tp = cm.TruePositives(c);
  const double precision = tp / (tp + cm.FalsePositives(c));
  const double recall = tp / (tp + cm.FalseNegatives(c));
  // With TP 0, one non-zero error count is enough to return here, even when the other ratio is
  // 0/0: FP 0 and FN 2 give a NaN precision but a recall of 0, so the result is 0.
  if (precision == 0 || recall == 0) return 0;
  return 2 * precision * recall / (precision + recall);
}

// Unguarded: two zeros give NaN. For 0.5 and 1 it gives 1 / 1.5, about 0.667.
double HarmonicMean(double p, double r) { return 2 * p * r / (p + r); }

double MeasureOf(Measure measure, const ConfusionMatrix& cm, double c) {
  switch (measure) {
    case Measure::Precision:
      return PrecisionOf(cm, c);
    case Measure::Recall:
      return RecallOf(cm, c);
    case Measure::F1:
      return F1Of(cm, c);
  }
  return 0;
}

// Mean of the measure over the classes; macro F1 is the harmonic mean of macro
// precision and macro recall instead.
double Macro(Measure measure, const ConfusionMatrix& cm) {
  if (measure == Measure::F1) return HarmonicMean(Macro(Measure::Precision, cm), Macro(Measure::Recall, cm));
  const std::vector<double> classes = cm.Classes();
  double sum = 0;
  for (double c : classes) sum += MeasureOf(measure, cm, c);
  // Each row with a NaN true label is a class of its own that scores 0 in precision and recall, so
  // one perfect class plus one such row averages 0.5.
  return sum / static_cast<double>(classes.size());
}

// Pools the counts of the classes before dividing. Only true labels are visited, so precision and
// recall can differ: true 1,1,2 predicted as 1,3,2 has TP 2, FP 0 and FN 1, hence precision 1 and
// recall 2/3.
double Micro(Measure measure, const ConfusionMatrix& cm) {
  if (measure == Measure::F1) return HarmonicMean(Micro(Measure::Precision, cm), Micro(Measure::Recall, cm));
  double tp = 0, other = 0;
  for (double c : cm.Classes()) {
    tp += cm.TruePositives(c);
    other += measure == Measure::Precision ? cm.FalsePositives(c) : cm.FalseNegatives(c);
  }
  return tp / (tp + other);
}

// Mean weighted by each class's support; F1 is averaged class by class here, unlike in Macro and
// Micro. Supports 3 and 1 with measures 1 and 0.5 give 3.5 / 4 = 0.875.
double Weighted(Measure measure, const ConfusionMatrix& cm) {
  double sum = 0, support = 0;
  for (double c : cm.Classes()) {
    sum += MeasureOf(measure, cm, c) * cm.Support(c);
    support += cm.Support(c);
  }
  return sum / support;
}

}  // namespace

// Indexes yPred and weights by yTrue's length, relying on the checks in Apply. A NaN on either
// side counts as wrong but still adds to the total.
core::Result<double> Accuracy::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                     const std::vector<double>* weights) const {
  double correct = 0, total = 0;
  for (size_t i = 0; i < yTrue.size(); ++i) {
    const double w = weights ? (*weights)[i] : 1.0;
    if (yTrue[i] == yPred[i]) correct += w;
    total += w;
  }
  return correct / total;
}

std::string ConfusionMetric::String() const {
  // Both tables are indexed by enum value, so their order must follow the declarations of
  // Averaging and Measure.
  static const char* const kPrefixes[] = {"", "macro_", "micro_", "weighted_"};
  static const char* const kMeasures[] = {"precision", "recall", "f1"};
  return std::string(kPrefixes[static_cast<int>(averaging_)]) + kMeasures[static_cast<int>(measure_)];
}

core::Result<double> ConfusionMetric::Score(const std::vector<double>& yTrue,
                                            const std::vector<double>& yPred,
                                            const std::vector<double>* weights) const {
  ASSIGN_OR_RETURN(const ConfusionMatrix cm, MakeConfusionMatrix(yTrue, yPred, weights));
  switch (averaging_) {
    case Averaging::OneClass:
      return MeasureOf(measure_, cm, Class);
    case Averaging::Macro:
      return Macro(measure_, cm);
    case Averaging::Micro:
      return Micro(measure_, cm);
    case Averaging::Weighted:
      return Weighted(measure_, cm);
  }
  return 0.0;
}

}  // namespace symreg::metrics
