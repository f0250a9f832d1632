// Comparing a copied file with its original in a test:
//
//   EXPECT_TRUE(testsupport::SameFileBytes(copy_path, original_path));
//
// ReadText gives "" for a missing file, so comparing two ReadText results
// passes when both files are missing; this fails then.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Success when both files exist and hold the same bytes.
testing::AssertionResult SameFileBytes(const std::string& copy, const std::string& original);

}  // namespace testsupport
