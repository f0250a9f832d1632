/*
 * Turns training progress into tab-terminated cells, queues them in a TabWriter and hands the
 * aligned text to the sink. Init only queues the header, and PrintProgress scores the network on
 * the validation examples, adds a line and flushes. Each flush empties the writer, so only the
 * first line after Init is aligned together with the header. Later lines match it only while cells
 * stay within 13 characters, which with 3 of padding fill the 16-wide minimum.
 */
#include "nn/training/stats_printer.h"

#include <fmt/printf.h>

#include "core/console.h"
#include "core/console_dump.h"

namespace cortex::training {
namespace {

// Whole units followed by a fraction of `digits` decimals, trailing zeros dropped.
std::string WithFraction(uint64_t whole, uint64_t fraction, int digits) {
  std::string text = std::to_string(whole);
  if (fraction == 0) return text;
  // Zero padding keeps the place value: whole 1, fraction 5, digits 3 gives "005" and so "1.005",
  // while fraction 500 is trimmed to "1.5". The fraction is nonzero here, so a digit always
  // survives the trimming.
  std::string decimals = fmt::sprintf("%0*d", digits, fraction);
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return text + "." + decimals;
}

}  // namespace

std::string FormatElapsed(std::chrono::nanoseconds elapsed) {
  const int64_t count = elapsed.count();
  if (count == 0) return "0s";
  std::string sign = count < 0 ? "-" : "";
  // The most negative count has no positive counterpart in int64_t, so one is added before
  // negating and given back once the value is unsigned.
  const uint64_t ns = count < 0 ? static_cast<uint64_t>(-(count + 1)) + 1 : static_cast<uint64_t>(count);
  if (ns < 1000) return sign + std::to_string(ns) + "ns";
  if (ns < 1000000) return sign + WithFraction(ns / 1000, ns % 1000, 3) + "µs";
  if (ns < 1000000000) return sign + WithFraction(ns / 1000000, ns % 1000000, 6) + "ms";
  const uint64_t seconds = ns / 1000000000;
  std::string text = WithFraction(seconds % 60, ns % 1000000000, 9) + "s";
  // Larger units are put in front, minutes modulo 60. 3602 seconds grows from "2s" to "0m2s" to
  // "1h0m2s", the zero minutes staying because the total is over 60.
  if (seconds >= 60) text = std::to_string(seconds / 60 % 60) + "m" + text;
  if (seconds >= 3600) text = std::to_string(seconds / 3600) + "h" + text;
  return sign + text;
}

size_t ArgMax(const std::vector<double>& values) {
  size_t best = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] > values[best]) best = i;
  }
  return best;
}

StatsPrinter::StatsPrinter(Sink sink) : sink_(std::move(sink)), writer_(16, 3) {}

StatsPrinter NewStatsPrinter() {
  return StatsPrinter([](std::string_view text) { console::DumpRaw(text); });
}

void StatsPrinter::Init(const Neural& net) {
  writer_.Flush();  // a header of an earlier run that never got a line is dropped
  writer_.Write(fmt::sprintf("Epochs\tElapsed\tLoss (%s)\t", String(net.Config.Loss)));
  if (net.Config.Mode == ModeMultiClass) {
    writer_.Write("Accuracy\t\n---\t---\t---\t---\t\n");
  } else {
    writer_.Write("\n---\t---\t---\t\n");
  }
}

void StatsPrinter::PrintProgress(Neural& net, const Examples& validation, std::chrono::nanoseconds elapsed,
                                 int iteration) {
  std::vector<std::vector<double>> estimates, ideals;
  estimates.reserve(validation.size());
  ideals.reserve(validation.size());
  size_t correct = 0;
  for (const Example& e : validation) {
    estimates.push_back(net.Predict(e.Input));
    ideals.push_back(e.Response);
    if (ArgMax(estimates.back()) == ArgMax(e.Response)) ++correct;
  }
  std::string accuracy;
  if (net.Config.Mode == ModeMultiClass) {
    // Without validation examples the division would be 0/0, so the share is reported as 0.
    const double share = validation.empty() ? 0.0 : static_cast<double>(correct) / static_cast<double>(validation.size());
    accuracy = fmt::sprintf("%.2f\t", share);
  }
  // In other modes accuracy is empty, so the line has three cells like the header Init queued for
  // them.
  writer_.Write(fmt::sprintf("%d\t%s\t%.4f\t%s\n", iteration, FormatElapsed(elapsed),
                             LossF(net.Config.Loss, estimates, ideals), accuracy));
  sink_(writer_.Flush());
}

}  // namespace cortex::training
