// The command-line tools scripts/deps.txt installs for the tests (kcat,
// openssl, curl, ...). A missing one fails the test that needs it, as any
// other missing part of the build would; it never turns the test into a skip.
//
//   ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

testing::AssertionResult ProjectToolInstalled(const std::string& name);

}  // namespace testsupport
