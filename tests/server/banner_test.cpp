/*
 * Checks the frame of the start-up banner and both ends of its status line, without comparing the
 * whole text.
 */
#include "server/banner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Banner, IsFramedByEmptyLinesAndRules) {
  const std::string rule(102, '*');
  const std::string banner = server::Banner(server::BuildInfo{"1.2.3", "May 05, 2022"}, "localhost", 8000);
  EXPECT_EQ(banner.substr(0, 2 + rule.size() + 1), "\n\n" + rule + "\n");
  // The closing rule is followed by one empty line.
  const std::string ending = "\n" + rule + "\n\n";
  // A shorter banner would make the unsigned difference below wrap and substr throw.
  ASSERT_GE(banner.size(), ending.size());
  EXPECT_EQ(banner.substr(banner.size() - ending.size()), ending);
  EXPECT_NE(banner.find("-->TARN is running on Linux ("), std::string::npos);
  EXPECT_NE(banner.find(") and Listening on localhost port 8000\n" + rule), std::string::npos);
}

}  // namespace
