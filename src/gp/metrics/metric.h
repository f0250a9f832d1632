// Metrics score a list of predictions against the true values. The estimator
// minimises a loss metric; a metric's name (String) is what model files store
// and what ParseMetric looks up. Classification metrics compare labels by
// exact equality (1 and 1.0 agree, NaN agrees with nothing).
//
// Apply checks lengths first: yTrue and yPred must have the same length, and
// the weights, when given, that length too; otherwise it fails with the
// mismatched-lengths error and no score. Without weights every row weighs 1.
// Divisions by a zero total (empty input, all weights zero) are not guarded
// and give an infinite or NaN score.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

namespace symreg::metrics {

// "Mismatched lengths: len(yTrue) != len(yPred) (<yTrueLen> != <otherLen>)";
// otherLen is the length of the predictions or of the weights.
core::Status errMismatchedLengths(size_t yTrueLen, size_t yPredLen);
// "Unknown metric name: '<metricName>'"
core::Status errUnknownMetric(const std::string& metricName);

class Metric {
 public:
  virtual ~Metric() = default;

  // The score; weights may be absent (nullptr).
  core::Result<double> Apply(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                             const std::vector<double>* weights = nullptr) const;
  // True when a larger score is a better fit.
  virtual bool BiggerIsBetter() const = 0;
  // True for metrics of class labels.
  virtual bool Classification() const = 0;
  // True when the metric wants probabilities (0 to 1) rather than labels.
  virtual bool NeedsProbabilities() const = 0;
  // The metric's name, e.g. "mse" or "neg_r2".
  virtual std::string String() const = 0;

 protected:
  // The score of inputs whose lengths Apply has checked.
  virtual core::Result<double> Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                     const std::vector<double>* weights) const = 0;
};

// A metric that also offers the derivative of its per-row loss with respect to
// each prediction. Weights play no part in gradients.
class DiffMetric : public Metric {
 public:
  core::Result<std::vector<double>> Gradients(const std::vector<double>& yTrue,
                                              const std::vector<double>& yPred) const;

 protected:
  virtual double Gradient(double yTrue, double yPred) const = 0;
};

using MetricPtr = std::shared_ptr<const Metric>;

// Regression metrics.
class MAE final : public DiffMetric {
 public:
  bool BiggerIsBetter() const override { return false; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "mae"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
  double Gradient(double yTrue, double yPred) const override;
};

class MSE final : public DiffMetric {
 public:
  bool BiggerIsBetter() const override { return false; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "mse"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
  double Gradient(double yTrue, double yPred) const override;
};

class RMSE final : public Metric {
 public:
  bool BiggerIsBetter() const override { return false; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "rmse"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
};

class R2 final : public Metric {
 public:
  bool BiggerIsBetter() const override { return true; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "r2"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
};

// The absolute value of the weighted Pearson correlation.
class AbsolutePearson final : public Metric {
 public:
  bool BiggerIsBetter() const override { return true; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "pearson"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
};

// Mean negative log-likelihood of probabilities clipped into [0.00001, 0.99999].
class LogLoss final : public DiffMetric {
 public:
  bool BiggerIsBetter() const override { return false; }
  bool Classification() const override { return true; }
  bool NeedsProbabilities() const override { return true; }
  std::string String() const override { return "logloss"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
  double Gradient(double yTrue, double yPred) const override;
};

// Metrics of class labels: bigger is better, labels rather than probabilities.
class LabelMetric : public Metric {
 public:
  bool BiggerIsBetter() const override { return true; }
  bool Classification() const override { return true; }
  bool NeedsProbabilities() const override { return false; }
};

class Accuracy final : public LabelMetric {
 public:
  std::string String() const override { return "accuracy"; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;
};

// What a confusion-matrix metric measures and how it combines the classes.
enum class Measure { Precision, Recall, F1 };
enum class Averaging { OneClass, Macro, Micro, Weighted };

// The precision, recall and F1 family, built on the confusion matrix.
class ConfusionMetric : public LabelMetric {
 public:
  std::string String() const override;
  // The label measured by the one-class kinds.
  double Class = 0;

 protected:
  ConfusionMetric(Measure measure, Averaging averaging, double cls = 0)
      : Class(cls), measure_(measure), averaging_(averaging) {}
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;

 private:
  Measure measure_;
  Averaging averaging_;
};

class Precision final : public ConfusionMetric {
 public:
  explicit Precision(double cls) : ConfusionMetric(Measure::Precision, Averaging::OneClass, cls) {}
};
class MacroPrecision final : public ConfusionMetric {
 public:
  MacroPrecision() : ConfusionMetric(Measure::Precision, Averaging::Macro) {}
};
class MicroPrecision final : public ConfusionMetric {
 public:
  MicroPrecision() : ConfusionMetric(Measure::Precision, Averaging::Micro) {}
};
class WeightedPrecision final : public ConfusionMetric {
 public:
  WeightedPrecision() : ConfusionMetric(Measure::Precision, Averaging::Weighted) {}
};
class Recall final : public ConfusionMetric {
 public:
  explicit Recall(double cls) : ConfusionMetric(Measure::Recall, Averaging::OneClass, cls) {}
};
class MacroRecall final : public ConfusionMetric {
 public:
  MacroRecall() : ConfusionMetric(Measure::Recall, Averaging::Macro) {}
};
class MicroRecall final : public ConfusionMetric {
 public:
  MicroRecall() : ConfusionMetric(Measure::Recall, Averaging::Micro) {}
};
class WeightedRecall final : public ConfusionMetric {
 public:
  WeightedRecall() : ConfusionMetric(Measure::Recall, Averaging::Weighted) {}
};
class F1 final : public ConfusionMetric {
 public:
  explicit F1(double cls) : ConfusionMetric(Measure::F1, Averaging::OneClass, cls) {}
};
class MacroF1 final : public ConfusionMetric {
 public:
  MacroF1() : ConfusionMetric(Measure::F1, Averaging::Macro) {}
};
class MicroF1 final : public ConfusionMetric {
 public:
  MicroF1() : ConfusionMetric(Measure::F1, Averaging::Micro) {}
};
class WeightedF1 final : public ConfusionMetric {
 public:
  WeightedF1() : ConfusionMetric(Measure::F1, Averaging::Weighted) {}
};

// Wraps a metric with the opposite sign: name "neg_" + inner name, score
// -(inner score), bigger-is-better flipped, the other flags as the inner's.
class Negative final : public Metric {
 public:
  explicit Negative(MetricPtr metric) : Metric_(std::move(metric)) {}
  bool BiggerIsBetter() const override { return !Metric_->BiggerIsBetter(); }
  bool Classification() const override { return Metric_->Classification(); }
  bool NeedsProbabilities() const override { return Metric_->NeedsProbabilities(); }
  std::string String() const override { return "neg_" + Metric_->String(); }
  const MetricPtr& Inner() const { return Metric_; }

 protected:
  core::Result<double> Score(const std::vector<double>&, const std::vector<double>&,
                             const std::vector<double>*) const override;

 private:
  MetricPtr Metric_;
};

// The metric of that name ("mse", "f1", "neg_r2", ...). Precision, Recall and F1
// measure the label cls. An unknown name fails with errUnknownMetric naming the
// name without its "neg_" prefix.
core::Result<MetricPtr> ParseMetric(const std::string& name, int cls);

}  // namespace symreg::metrics
