/*
 * Pins the exact text of the training progress table, from column alignment up to complete
 * reports. TabWriter collects tab-separated text and hands it back aligned on Flush; StatsPrinter
 * passes its finished text to a callback, which the tests use to capture it. Init has to come
 * before PrintProgress, because it queues the header that the next report prints. The expected
 * losses are computed with LossF from the network's own predictions, so these tests check layout
 * and formatting and not the loss values.
 */
#include "nn/training/stats_printer.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include "net_fixtures.h"
#include "nn/training/tab_writer.h"

namespace {

using namespace cortex;
using namespace cortex::training;

// A cell of the progress table: the text padded with blanks to 16.
std::string Cell(const std::string& text) { return text + std::string(16 - text.size(), ' '); }

// A tab ends a cell, and a column is as wide as its longest cell plus 3 blanks, but at least 16.
// The 20 letters therefore make a column of 23, and "a" above them gets 22 blanks. In "1.5µs" the
// µ takes two bytes in UTF-8 but counts as one character, which leaves 11 blanks. The second Flush
// shows that the first one emptied the buffer.
TEST(TabWriterTest, AlignsColumnsPerBlock) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"minimum width", "a\tbb\t\nccc\td\t\n", "a" + std::string(15, ' ') + "bb" + std::string(14, ' ') + "\nccc" +
                                                   std::string(13, ' ') + "d" + std::string(15, ' ') + "\n"},
      {"wide cell widens its column in every line of the block",
       "a\tb\t\nabcdefghijklmnopqrst\tc\t\n",
       "a" + std::string(22, ' ') + "b" + std::string(15, ' ') + "\nabcdefghijklmnopqrst   c" + std::string(15, ' ') +
           "\n"},
      {"text after the last tab is not aligned", "a\ttail\n", "a" + std::string(15, ' ') + "tail\n"},
      {"a line without cells ends the block",
       "abcdefghijklmnopqrst\t\nplain\nx\t\n",
       "abcdefghijklmnopqrst   \nplain\nx" + std::string(15, ' ') + "\n"},
      {"characters, not bytes", "1.5µs\t\n", "1.5µs" + std::string(11, ' ') + "\n"},
      {"unfinished line", "a\tb", "a" + std::string(15, ' ') + "b"},
  };
  for (const Case& c : cases) {
    TabWriter writer(16, 3);
    writer.Write(c.input);
    EXPECT_EQ(writer.Flush(), c.expected) << c.name;
    EXPECT_EQ(writer.Flush(), "") << c.name;
  }
}

TEST(StatsPrinterTest, RegressionTableLayout) {
  core::Result<Neural> net = NewNeural(nntest::TinyRegressionConfig());
  ASSERT_TRUE(net.ok());
  nntest::SetWeights(net.value(), nntest::kTinyWeights);
  const Examples validation = {{{1, 0.5}, {0.2}}, {{-1, 2}, {0.9}}};
  std::vector<std::vector<double>> estimates;
  std::vector<std::vector<double>> ideals;
  for (const Example& e : validation) {
    estimates.push_back(net->Predict(e.Input));
    ideals.push_back(e.Response);
  }
  const std::string loss = fmt::sprintf("%.4f", LossF(LossMeanSquared, estimates, ideals));

  std::string printed;
  // The callback appends, so the text gathers over several reports until the test clears it;
  // printed has to outlive the printer.
  StatsPrinter printer([&printed](std::string_view text) { printed += text; });
  printer.Init(net.value());
  EXPECT_EQ(printed, "");  // the header waits for the first line
  printer.PrintProgress(net.value(), validation, std::chrono::milliseconds(1500), 50);
  EXPECT_EQ(printed, Cell("Epochs") + Cell("Elapsed") + Cell("Loss (MSE)") + "\n" + Cell("---") + Cell("---") +
                         Cell("---") + "\n" + Cell("50") + Cell("1.5s") + Cell(loss) + "\n");

  printed.clear();
  printer.PrintProgress(net.value(), validation, std::chrono::microseconds(2250), 100);
  EXPECT_EQ(printed, Cell("100") + Cell("2.25ms") + Cell(loss) + "\n");

  // A new run queues one header, even after a run that printed none.
  printed.clear();
  printer.Init(net.value());
  printer.Init(net.value());
  printer.PrintProgress(net.value(), validation, std::chrono::nanoseconds(0), 1);
  EXPECT_EQ(printed, Cell("Epochs") + Cell("Elapsed") + Cell("Loss (MSE)") + "\n" + Cell("---") + Cell("---") +
                         Cell("---") + "\n" + Cell("1") + Cell("0s") + Cell(loss) + "\n");
}

TEST(StatsPrinterTest, MultiClassTableAddsAccuracy) {
  Config config;
  config.Inputs = 2;
  config.Layout = {2};
  config.Mode = ModeMultiClass;
  core::Result<Neural> net = NewNeural(config);
  ASSERT_TRUE(net.ok());
  nntest::SetWeights(net.value(), {{{1, 0}, {0, 1}}});  // outputs = softmax(inputs)
  // An example counts as right when the largest output and the largest response share a position,
  // which gives 3 of 5, or 0.60. The tie matters: if the last of equal values won, the result
  // would be 0.40.
  const Examples validation = {
      {{1, 0}, {1, 0}},  // right
      {{0, 1}, {1, 0}},  // wrong
      {{0, 2}, {0, 1}},  // right
      {{3, 1}, {0, 1}},  // wrong
      {{1, 1}, {1, 0}},  // tie: first position, right
  };
  std::vector<std::vector<double>> estimates, ideals;
  for (const Example& e : validation) {
    estimates.push_back(net->Predict(e.Input));
    ideals.push_back(e.Response);
  }
  const std::string loss = fmt::sprintf("%.4f", LossF(LossCrossEntropy, estimates, ideals));

  std::string printed;
  StatsPrinter printer([&printed](std::string_view text) { printed += text; });
  printer.Init(net.value());
  printer.PrintProgress(net.value(), validation, std::chrono::seconds(125), 7);
  EXPECT_EQ(printed, Cell("Epochs") + Cell("Elapsed") + Cell("Loss (CE)") + Cell("Accuracy") + "\n" + Cell("---") +
                         Cell("---") + Cell("---") + Cell("---") + "\n" + Cell("7") + Cell("2m5s") + Cell(loss) +
                         Cell("0.60") + "\n");
}

// Below one second the text uses a single unit, ns, µs or ms. From one second on it is split into
// hours, minutes and seconds, and a zero between larger and smaller units stays, as in 1h0m2s.
// Fractions lose their trailing zeros but keep all nine digits when needed.
TEST(StatsPrinterTest, ElapsedTimeText) {
  using namespace std::chrono;
  const std::pair<nanoseconds, const char*> cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(850), "850ns"},
      {nanoseconds(1500), "1.5µs"},
      {microseconds(12250), "12.25ms"},
      {milliseconds(3200), "3.2s"},
      {seconds(60), "1m0s"},
      {milliseconds(125500), "2m5.5s"},
      {seconds(3602), "1h0m2s"},
      {nanoseconds(1000000001), "1.000000001s"},
      {milliseconds(-1500), "-1.5s"},
  };
  for (const auto& [elapsed, text] : cases) EXPECT_EQ(FormatElapsed(elapsed), text);
}

// The result for an empty list is also 0, so a caller that uses it as an index must know that the
// list has elements.
TEST(StatsPrinterTest, ArgMaxTakesTheFirstOfEqualValues) {
  EXPECT_EQ(ArgMax({0.2, 0.7, 0.7}), 1u);
  EXPECT_EQ(ArgMax({0.9, 0.1}), 0u);
  EXPECT_EQ(ArgMax({}), 0u);
}

}  // namespace
