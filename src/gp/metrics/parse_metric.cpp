/*
 * Turns a metric's name into a metric object: builds one of each candidate and returns the first
 * whose String() equals the name, so the names are kept by the metric classes and not in a table
 * here. A leading "neg_" is cut off before the search and wraps the match in Negative.
 */
#include "gp/metrics/metric.h"

namespace symreg::metrics {

core::Result<MetricPtr> ParseMetric(const std::string& name, int cls) {
  static const std::string kNegativePrefix = "neg_";
  const bool negative = name.rfind(kNegativePrefix, 0) == 0;
  const std::string inner = negative ? name.substr(kNegativePrefix.size()) : name;

  // Reaches only Precision, Recall and F1; the other candidates are built without the class.
  const double label = static_cast<double>(cls);
  // In lookup order.
  const MetricPtr candidates[] = {
      std::make_shared<LogLoss>(),
      std::make_shared<Accuracy>(),
      std::make_shared<Precision>(label),
      std::make_shared<MacroPrecision>(),
      std::make_shared<MicroPrecision>(),
      std::make_shared<WeightedPrecision>(),
      std::make_shared<Recall>(label),
      std::make_shared<MacroRecall>(),
      std::make_shared<MicroRecall>(),
      std::make_shared<WeightedRecall>(),
      std::make_shared<F1>(label),
      std::make_shared<MacroF1>(),
      std::make_shared<MicroF1>(),
      std::make_shared<WeightedF1>(),
      std::make_shared<MAE>(),
      std::make_shared<MSE>(),
      std::make_shared<RMSE>(),
      std::make_shared<R2>(),
      std::make_shared<AbsolutePearson>(),
  };
  for (const MetricPtr& metric : candidates) {
    if (metric->String() != inner) continue;
    if (negative) return MetricPtr(std::make_shared<Negative>(metric));
    return metric;
  }
  // Reports the name without its prefix: an unknown "neg_foo" is reported as "foo".
  return errUnknownMetric(inner);
}

}  // namespace symreg::metrics
