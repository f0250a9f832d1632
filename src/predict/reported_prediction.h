// What a prediction request answers for a family's raw prediction: the rules
// /vantapredict applies to its one row, in one place, so that every endpoint
// that answers predictions answers the same numbers.
#pragma once

#include <string>

#include "families/registry/family_registry.h"
#include "predict/record_reader.h"

namespace predict {

// The statistics value that stands for "not read" (a classifier's request, or
// a regression model without statistics): it replaces every prediction.
inline constexpr double kMissingStatistic = -999;

// Reads a whole decimal number (an optional "+" first), as the statistics
// files hold them; false for anything else.
bool ParseStatistic(const std::string& text, double* value);

// Whether the family's answers are probabilities for a request with this
// islogistic: a network answers probabilities unless asked as a regression
// model (islogistic "0").
bool AnswersProbability(const families::FamilyEntry& family, const std::string& islogistic);

// A prediction as the answer reports it.
struct ReportedPrediction {
  double value = 0;           // the number to answer
  double raw = 0;             // the family's prediction rounded to three decimals
  bool replaced = false;      // a regression value replaced by the target mean
  CheckedPrediction checked;  // the plausibility check (regression values only)
};

// A probability rounded to three decimals, 0.5 when it falls outside 0..1; a
// regression value rounded to three decimals and checked against the target
// mean and standard deviation (CheckPredictionBand).
ReportedPrediction ReportPrediction(double prediction, bool probability, double mean, double deviation);

}  // namespace predict
