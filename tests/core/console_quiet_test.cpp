/*
 * Checks which quiet settings silence dump output while stamped log lines keep coming. The setting
 * outlives a single test, so the fixture puts it back after each one.
 */
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/console_dump.h"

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
  // Only the exact text "1" drops dumps; "yes" is no synonym and leaves them on.
  for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"yes", true}, Case{"1", false}}) {
    SCOPED_TRACE(c.setting);
    console::SetQuietSetting(c.setting);
    testing::internal::CaptureStdout();
    console::Dump("ACTUAL Y:");
    console::DumpRaw("[1 2 3]\n");
    console::Info("kept");
    console::ErrorShort("kept too");
    const std::string out = testing::internal::GetCapturedStdout();
    // Both dumps must stand back to back.
    EXPECT_EQ(out.find("ACTUAL Y:\n[1 2 3]\n") != std::string::npos, c.dumps) << out;
    EXPECT_NE(out.find("] INFO [kept]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("] ERROR [kept too]\n"), std::string::npos) << out;
  }
}

}  // namespace
