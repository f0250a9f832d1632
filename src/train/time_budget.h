// A training's time budget: maxseconds on /training and /moraytraining, or
// the service's TARNMAXSECONDS when a request names none. Once the seconds
// since the training began are spent, no family starts another candidate
// (each keeps at least its first) and the best found answers. No budget, the
// default, lets every family try all its candidates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"
#include "families/familyio/candidate_budget.h"

namespace train {

// The largest budget a request may name, in seconds (a year).
inline constexpr double kMaxBudgetSeconds = 365.0 * 24 * 3600;

// A number of seconds from 0 to kMaxBudgetSeconds ("0", "2.5"); anything else
// (a negative value, a text that is not a plain number) is an error naming it.
core::Result<double> ParseMaxSeconds(std::string_view text);
// The request's value when given, else the service's setting; both empty: no budget.
core::Result<std::optional<double>> ChosenMaxSeconds(std::string_view requested, std::string_view setting);

// The console's account of a family under a budget: "<family> tried <tried>
// of <modelruns> candidates within maxseconds=<seconds>".
std::string TriedText(const char* family, int tried, int64_t modelruns, double seconds);

// The moment a budget of seconds begun now is spent; nullopt for no budget.
familyio::Deadline DeadlineFromNow(const std::optional<double>& seconds);

}  // namespace train
