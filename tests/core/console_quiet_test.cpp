/*
 * Checks what the console prints under different quiet settings by capturing standard output and
 * comparing it with the expected text. The first test tries several setting values on dumps and
 * stamped lines. The second runs a table of texts through the default and the quiet setting, once
 * to standard output and once into a held string. The setting outlives a single call, so the
 * fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/console_hold.h"

namespace {

// Restores the default (dumps printed) whatever the test did.
class ConsoleQuiet : public testing::Test {
 protected:
  void TearDown() override { console::SetQuietSetting(""); }
};

TEST_F(ConsoleQuiet, OnlyExactlyOneDropsDumpsAndStampedLinesAlwaysStay) {
  struct Case {
    const char* setting;
    bool dumps;
  };
  // "0" and "yes" show that the setting is not read as a yes-or-no word: of these four values only
  // "1" drops the dumps.
  for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"yes", true}, Case{"1", false}}) {
    SCOPED_TRACE(c.setting);
    console::SetQuietSetting(c.setting);
    testing::internal::CaptureStdout();
    console::Dump("ACTUAL Y:");
    // DumpRaw gets its own line end here, while Dump adds one, which together gives the two lines
    // searched for below.
    console::DumpRaw("[1 2 3]\n");
    console::Info("kept");
    console::ErrorShort("kept too");
    const std::string out = testing::internal::GetCapturedStdout();
    // Comparing the search result with c.dumps covers both directions: the text must be there when
    // dumps is true and missing when it is false.
    EXPECT_EQ(out.find("ACTUAL Y:\n[1 2 3]\n") != std::string::npos, c.dumps) << out;
    // The search starts at the bracket that closes the stamp, as the time before it differs from
    // run to run.
    EXPECT_NE(out.find("] INFO [kept]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("] ERROR [kept too]\n"), std::string::npos) << out;
  }
}

// The quiet console keeps the lines that begin with a time stamp and the
// error lines written without one, whichever call writes them; everything
// else, also the further lines of a time-stamped line, is dropped.
TEST_F(ConsoleQuiet, QuietKeepsOnlyTimeStampedAndErrorLines) {
  // Formatted once, so that the input and the expected text hold the same stamp however long the
  // test runs.
  const std::string stamped = console::FormatLine(console::Stamp::Long, "INFO", "Runallxp");
  const std::string short_stamped = console::FormatLine(console::Stamp::Short, "WARN", "opendb tarndb no bucket");
  struct Case {
    const char* what;
    std::string text;      // as written
    bool raw;              // PrintRaw instead of PrintLine
    std::string verbose;   // what every other setting prints
    std::string quiet;     // what TARNQUIET=1 prints
  };
  // In the raw case the text splits into four lines, one of them empty, and only the stamped third
  // stays when quiet. The lookalike has "2x" where the minutes belong, so it does not count as
  // stamped.
  const Case cases[] = {
      {"a stamped line", stamped, false, stamped + "\n", stamped + "\n"},
      {"a short-stamped line", short_stamped, false, short_stamped + "\n", short_stamped + "\n"},
      {"a progress line", "Sub-Model 1 - MAPE: 0.992 (alpha=1.20000)", false,
       "Sub-Model 1 - MAPE: 0.992 (alpha=1.20000)\n", ""},
      {"a lone bracket", "]", false, "]\n", ""},
      {"an empty line", "", false, "\n", ""},
      {"a stamped line that goes on", stamped + "\n Removed=1000]", false, stamped + "\n Removed=1000]\n",
       stamped + "\n"},
      {"an error without a stamp", "ERROR: Cannot write to file: ./tarnlogs/tarnlogs.txt:,gone", false,
       "ERROR: Cannot write to file: ./tarnlogs/tarnlogs.txt:,gone\n",
       "ERROR: Cannot write to file: ./tarnlogs/tarnlogs.txt:,gone\n"},
      {"a network's error", "Error:  bad row", false, "Error:  bad row\n", "Error:  bad row\n"},
      {"raw lines", "TARN Performing...\n\n" + stamped + "\n...Analysing Model 1\n", true,
       "TARN Performing...\n\n" + stamped + "\n...Analysing Model 1\n", stamped + "\n"},
      {"a stamp lookalike", "[Sun, 03 Jan 2027 21:2x:45 UTC] INFO [x]", false,
       "[Sun, 03 Jan 2027 21:2x:45 UTC] INFO [x]\n", ""},
  };
  for (const char* setting : {"", "1"}) {
    console::SetQuietSetting(setting);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " with TARNQUIET=" + setting);
      const std::string& expected = std::string(setting) == "1" ? c.quiet : c.verbose;
      testing::internal::CaptureStdout();
      c.raw ? console::PrintRaw(c.text) : console::PrintLine(c.text);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
      // Held lines are judged the same way.
      std::string held;
      {
        // The inner scope ends the hold before held is compared.
        console::HoldLines hold(&held);
        c.raw ? console::PrintRaw(c.text) : console::PrintLine(c.text);
      }
      EXPECT_EQ(held, expected);
    }
  }
}

}  // namespace
