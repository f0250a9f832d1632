// Training progress as an aligned table: a header, then one line per report
// with the epoch, the elapsed time, the loss over the validation examples
// and, for multi-class networks, the share of validation examples classified
// right. Cells are at least 16 wide with 3 blanks of padding.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "nn/cortex/neural.h"
#include "nn/training/examples.h"
#include "nn/training/tab_writer.h"

namespace cortex::training {

class StatsPrinter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Flushed text goes to sink (standard output by default).
  explicit StatsPrinter(Sink sink);

  // Queues the header, replacing a queued one; it appears with the first
  // progress line, aligned with it.
  void Init(const Neural& net);
  // Writes one progress line and flushes the table to the sink.
  void PrintProgress(Neural& net, const Examples& validation, std::chrono::nanoseconds elapsed, int iteration);

 private:
  Sink sink_;
  TabWriter writer_;
};

// A printer writing to standard output.
StatsPrinter NewStatsPrinter();

// Elapsed time as text: "0s", "850ns", "1.5µs", "12.25ms", "3.2s", "2m5.5s", "1h0m2s".
std::string FormatElapsed(std::chrono::nanoseconds elapsed);

// Position of the largest value, the first on ties; 0 for an empty list.
size_t ArgMax(const std::vector<double>& values);

}  // namespace cortex::training
