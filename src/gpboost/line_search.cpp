#include "gpboost/line_search.h"

#include <cmath>

namespace symreg::meta {
namespace {

constexpr double kPhi1 = 0.6180339887498949;  // 1 / golden ratio
constexpr double kPhi2 = 0.3819660112501051;  // 1 - kPhi1

}  // namespace

double GoldenLineSearch::Solve(const StepLoss& f) const {
  double lo = Min;
  double hi = Max;
  double h = hi - lo;
  if (h <= Tol) return (lo + hi) / 2;
  // Each step shrinks the bracket by kPhi1; this many reach the tolerance.
  const int n = static_cast<int>(std::ceil(std::log(Tol / h) / std::log(kPhi1)));
  double p = lo + kPhi2 * h;
  double q = lo + kPhi1 * h;
  double fp = f(p);
  double fq = f(q);
  for (int k = 0; k < n; ++k) {
    if (fp < fq) {
      hi = q;
      q = p;
      fq = fp;
      h = kPhi1 * h;
      p = lo + kPhi2 * h;
      fp = f(p);
    } else {
      lo = p;
      p = q;
      fp = fq;
      h = kPhi1 * h;
      q = lo + kPhi1 * h;
      fq = f(q);
    }
  }
  return fp < fq ? (lo + q) / 2 : (p + hi) / 2;
}

}  // namespace symreg::meta
