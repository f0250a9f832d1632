// The search's exact course for fixed seeds: the stop reason, the counts, and
// the best point and value to the last bit. The cases were recorded from the
// search as first written; a faster implementation must reproduce them, since
// the polishing of every stored formula follows this course.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numopt/cma_es.h"
#include "test_objectives.h"

namespace {

using numopt::CmaEsSettings;
using numopt::MinimizeCmaEsChol;

std::string Exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// "reason iterations evaluations F x0 x1 ...", doubles in hexadecimal.
std::string Course(const numopt::CmaEsResult& result) {
  std::string text = numopt::StopReasonText(result.Reason) + " " + std::to_string(result.Iterations) + " " +
                     std::to_string(result.Evaluations) + " " + Exact(result.F);
  for (double x : result.X) text += " " + Exact(x);
  return text;
}

using numopttest::Ellipsoid;
using numopttest::Rosenbrock;
using numopttest::Sphere;

// Only the first coordinate matters: the other axes never shrink, so the
// covariance grows ill-conditioned and the search stops on that.
double FirstOnly(const std::vector<double>& x) { return (x[0] - 2) * (x[0] - 2); }

// Axis scales 1e-8 to 1e8: the covariance must become ill-conditioned to follow.
double SteepEllipsoid(const std::vector<double>& x) {
  return 1e16 * x[0] * x[0] + x[1] * x[1] + 1e-16 * x[2] * x[2];
}

// Points beyond the unit ball cannot be scored.
double Walled(const std::vector<double>& x) {
  double r2 = 0;
  for (double v : x) r2 += v * v;
  return r2 > 1 ? NAN : (x[0] - 0.9) * (x[0] - 0.9) + x[1] * x[1];
}

struct Case {
  const char* name;
  double (*objective)(const std::vector<double>&);
  std::vector<double> start;
  uint64_t seed;
  uint64_t max_evaluations;
  double tolerance;  // both tolerances
  const char* course;
};

TEST(CmaEsReplay, FixedSeedsFollowTheRecordedCourse) {
  const Case cases[] = {
      {"sphere", Sphere, {1, 1, 1}, 1, 0, 1e-12,
       "function values converged 63 1136 0x1.23f7da03e0bbp-53 0x1.9ba32ee02af0cp-29 0x1.ffffff4b45b6bp-2 0x1.0000000b5a159p+0"},
      {"rosenbrock", Rosenbrock, {0, 0, 0, 0}, 7, 0, 1e-12,
       "function values converged 138 2624 0x1.6ca1578920324p-53 0x1.000000008ad4fp+0 0x1.ffffffff1c52ap-1 0x1.00000003c68f2p+0 0x1.00000009c512ep+0"},
      {"ellipsoid", Ellipsoid, {0, 0, 0, 0, 0}, 3, 0, 1e-12,
       "function values converged 148 2814 0x1.077c6abfa1d76p-54 0x1.ffffffe96f954p-1 0x1.fffffff9ebd21p-1 0x1.fffffffd9d5afp-1 0x1.ffffffffdf039p-1 0x1.ffffffff79b71p-1"},
      {"first only", FirstOnly, {0, 0, 0}, 5, 0, 0,
       "covariance ill-conditioned 105 1892 0x1.1d02p-87 0x1.00000000000bfp+1 -0x1.8a382b43d9fp-4 0x1.5c80f4292a9d9p+0"},
      {"steep ellipsoid", SteepEllipsoid, {1, 1, 1}, 9, 0, 0,
       "covariance ill-conditioned 96 1730 0x1.c48908c027a2bp-7 0x1.cd91e3fc6afb8p-36 0x1.e13af328f34e5p-4 0x1.bcecc9ab6b992p+0"},
      {"walled", Walled, {0, 0}, 11, 0, 1e-12,
       "function values converged 50 852 0x1.f3ab10a4a981p-60 0x1.ccccccd3f0b49p-1 -0x1.1326ba321d4dp-30"},
      {"evaluation cap", Rosenbrock, {-1, 2}, 13, 300, 1e-12,
       "evaluation limit reached 18 307 0x1.9c8de2c9b5d42p+0 -0x1.07f6c9f13f0d6p-2 0x1.9390327210e0cp-5"},
  };
  for (const Case& c : cases) {
    CmaEsSettings settings;
    settings.Seed1 = c.seed;
    settings.Seed2 = c.seed * 3 + 1;
    settings.MaxEvaluations = c.max_evaluations;
    settings.FunctionTolerance = c.tolerance;
    settings.StepTolerance = c.tolerance;
    auto result = MinimizeCmaEsChol(c.objective, c.start, settings);
    ASSERT_TRUE(result.ok()) << c.name;
    EXPECT_EQ(Course(*result), c.course) << c.name;
  }
}

}  // namespace
