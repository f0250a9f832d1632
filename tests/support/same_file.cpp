/*
 * Compares two files in memory, existence first and content second, and reports both sizes when
 * the bytes differ.
 */
#include "support/same_file.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace testsupport {

testing::AssertionResult SameFileBytes(const std::string& copy, const std::string& original) {
  // The original goes first, so it is the one named when both are missing. A directory counts as
  // missing too.
  for (const std::string* path : {&original, &copy}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) return testing::AssertionFailure() << *path << " is missing";
  }
  const std::string copied = ReadText(copy);
  const std::string expected = ReadText(original);
  if (copied == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << copy << " (" << copied.size() << " bytes) differs from " << original << " ("
                                     << expected.size() << " bytes)";
}

}  // namespace testsupport
