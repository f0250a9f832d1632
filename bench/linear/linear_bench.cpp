// Fitting the linear model families: least squares and ridge on 100 000 rows
// of 10 columns, and the 800 gradient-descent steps on 10 000 rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "families/lineargradient/gradient.h"
#include "families/lineargradient/normalize.h"
#include "families/linearregression/least_squares.h"
#include "families/ridgereg/ridge_regression.h"

namespace {

constexpr int kColumns = 10;

struct Data {
  std::vector<std::vector<double>> x;
  std::vector<double> y;
};

// y = sum of (j + 1) * x(j) + 5 plus a little noise.
Data MakeData(int rows) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> value(-10, 10), noise(-0.5, 0.5);
  Data d;
  d.x.reserve(rows);
  d.y.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    std::vector<double> row(kColumns);
    double y = 5;
    for (int j = 0; j < kColumns; ++j) {
      row[j] = value(rng);
      y += (j + 1) * row[j];
    }
    d.x.push_back(std::move(row));
    d.y.push_back(y + noise(rng));
  }
  return d;
}

Eigen::MatrixXd ToMatrix(const Data& d) {
  Eigen::MatrixXd m(static_cast<Eigen::Index>(d.x.size()), kColumns);
  for (size_t i = 0; i < d.x.size(); ++i)
    for (int j = 0; j < kColumns; ++j) m(static_cast<Eigen::Index>(i), j) = d.x[i][j];
  return m;
}

// The descent writes its rows to standard output; the benchmark keeps that
// text off the report while it runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

void BM_LeastSquaresFit(benchmark::State& state) {
  const Data d = MakeData(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto fit = linearregression::LeastSquaresFit::Fit(d.x, d.y);
    if (!fit.ok() || !fit->HasCoefficients()) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(fit);
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(d.x.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LeastSquaresFit)->Arg(100000)->Unit(benchmark::kMillisecond);

// A full ridge fit: scaling, thin SVD and solve.
void BM_RidgeRegress(benchmark::State& state) {
  const Data d = MakeData(static_cast<int>(state.range(0)));
  const Eigen::MatrixXd x = ToMatrix(d);
  const Eigen::VectorXd y =
      Eigen::Map<const Eigen::VectorXd>(d.y.data(), static_cast<Eigen::Index>(d.y.size()));
  for (auto _ : state) {
    ridgereg::RidgeRegression ridge;
    ridge.X = x;
    ridge.Y = y;
    ridge.L2Penalty = 1.5;
    if (!ridge.Regress().ok()) state.SkipWithError("regress failed");
    benchmark::DoNotOptimize(ridge.Coefficients.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(d.x.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RidgeRegress)->Arg(100000)->Unit(benchmark::kMillisecond);

// A further penalty on the same training matrix, as every candidate after the
// first does in training: the decomposition is reused.
void BM_RidgeNextPenalty(benchmark::State& state) {
  const Data d = MakeData(static_cast<int>(state.range(0)));
  ridgereg::RidgeRegression ridge;
  ridge.X = ToMatrix(d);
  ridge.Y = Eigen::Map<const Eigen::VectorXd>(d.y.data(), static_cast<Eigen::Index>(d.y.size()));
  if (!ridge.Regress().ok()) state.SkipWithError("regress failed");
  double penalty = 0.5;
  for (auto _ : state) {
    ridge.L2Penalty = penalty;
    penalty += 0.001;
    if (!ridge.Regress().ok()) state.SkipWithError("regress failed");
    benchmark::DoNotOptimize(ridge.Coefficients.data());
  }
}
BENCHMARK(BM_RidgeNextPenalty)->Arg(100000)->Unit(benchmark::kMillisecond);

// 800 descent steps on scaled rows (the printing of the rows included).
void BM_GradientDescent800(benchmark::State& state) {
  const Data d = MakeData(static_cast<int>(state.range(0)));
  auto scaled = lineargd::Normalize(d.x);
  if (!scaled.ok()) {
    state.SkipWithError("normalize failed");
    return;
  }
  QuietStdout quiet;
  for (auto _ : state) {
    auto theta =
        lineargd::LinearGradient(scaled->rows, d.y, std::vector<double>(kColumns + 1, 0.0), 1.2, 800, false);
    if (!theta.ok()) state.SkipWithError("descent failed");
    benchmark::DoNotOptimize(theta);
  }
  state.counters["steps/s"] = benchmark::Counter(800, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GradientDescent800)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
