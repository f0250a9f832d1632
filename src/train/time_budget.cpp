/*
 * Turns the text of a time limit into a moment on the budget clock: ChosenMaxSeconds picks one of
 * two texts and has ParseMaxSeconds check it, and DeadlineFromNow adds the resulting seconds to
 * the current time.
 */
#include "train/time_budget.h"

#include <charconv>
#include <cmath>
#include <string>

#include <fmt/printf.h>

namespace train {

core::Result<double> ParseMaxSeconds(std::string_view text) {
  // The error quotes at most the first 64 bytes, which bounds its length whatever the request
  // holds.
  const std::string named(text.substr(0, 64));
  double seconds = 0;
  const char* end = text.data() + text.size();
  // A plain decimal number: no sign, no exponent, no inf or nan.
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
  // from_chars stops at the first character it cannot use: "1.2.3" yields 1.2 and stops at the
  // second dot, so the stop != end test below refuses it.
  const auto [stop, ec] = plain ? std::from_chars(text.data(), end, seconds, std::chars_format::fixed)
                                : std::from_chars_result{text.data(), std::errc::invalid_argument};
  if (ec != std::errc() || stop != end || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxBudgetSeconds) {
    return core::Error("maxseconds must be a number of seconds from 0 to 31536000, not \"" + named + "\"");
  }
  return seconds;
}

core::Result<std::optional<double>> ChosenMaxSeconds(std::string_view requested, std::string_view setting) {
  const std::string_view chosen = requested.empty() ? setting : requested;
  if (chosen.empty()) return std::optional<double>{};
  core::Result<double> seconds = ParseMaxSeconds(chosen);
  if (!seconds.ok()) return seconds.status();
  // "0" gives an engaged 0, unlike the empty optional above: its deadline is the very moment it is
  // computed.
  return std::optional<double>{*seconds};
}

std::string TriedText(const char* family, int tried, int64_t modelruns, double seconds) {
  return fmt::sprintf("%s tried %d of %d candidates within maxseconds=%g", family, tried, modelruns, seconds);
}

familyio::Deadline DeadlineFromNow(const std::optional<double>& seconds) {
  if (!seconds) return std::nullopt;
  return familyio::BudgetClock::now() +
         std::chrono::duration_cast<familyio::BudgetClock::duration>(std::chrono::duration<double>(*seconds));
}

}  // namespace train
