// Step-length searches of gradient boosting: given the loss as a function of
// the step, pick the step that minimises it.
#pragma once

#include <functional>

namespace symreg::meta {

using StepLoss = std::function<double(double)>;

class LineSearcher {
 public:
  virtual ~LineSearcher() = default;
  // The step within the searcher's interval that minimises f.
  virtual double Solve(const StepLoss& f) const = 0;
};

// Golden-section search on [Min, Max] down to an interval of width Tol. The
// search assumes f has one minimum in the interval; with several it settles on
// one of them. f is called 2 + ceil(ln(Tol / (Max - Min)) / ln(0.618...)) times
// (55 for 0, 10 and 1e-10), and not at all when Max - Min <= Tol.
class GoldenLineSearch final : public LineSearcher {
 public:
  double Min = 0;
  double Max = 0;
  double Tol = 0;

  GoldenLineSearch() = default;
  GoldenLineSearch(double min, double max, double tol) : Min(min), Max(max), Tol(tol) {}

  double Solve(const StepLoss& f) const override;
};

}  // namespace symreg::meta
