/*
 * Asks the shell to look a program up with command -v and turns exit status 0 into a gtest
 * success.
 */
#include "support/project_tools.h"

#include <cstdlib>

namespace testsupport {

testing::AssertionResult ProjectToolInstalled(const std::string& name) {
  if (std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << name << " is not installed (scripts/deps.txt lists it; make deps installs it)";
}

}  // namespace testsupport
