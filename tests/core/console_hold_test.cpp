#include "core/console_hold.h"

#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/console_dump.h"

namespace {

// The lines gathered for one write leave only when the scope ends, all of
// them, in order, to wherever the thread's lines went before.
TEST(LinesInOneWrite, LinesLeaveTogetherAsTheScopeEnds) {
  std::string outer;
  {
    const console::HoldLines hold(&outer);
    console::PrintLine("before");
    {
      const console::LinesInOneWrite gathered;
      console::PrintLine("first");
      console::Dump("a dump");
      console::PrintRaw("raw ");
      console::PrintLine("last");
      EXPECT_EQ(outer, "before\n");
    }
    EXPECT_EQ(outer, "before\nfirst\na dump\nraw last\n");
    console::PrintLine("after");
  }
  EXPECT_EQ(outer, "before\nfirst\na dump\nraw last\nafter\n");

  // Straight to standard output when nothing holds the lines.
  testing::internal::CaptureStdout();
  {
    const console::LinesInOneWrite gathered;
    console::Info("one");
    console::PrintLine("two");
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] INFO [one]\ntwo\n"), std::string::npos) << out;
}

}  // namespace
