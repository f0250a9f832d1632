// StatusIs(code, message_matcher): matches a core::Status, or the status of a
// core::Result, of that code whose message the matcher accepts.
//
//   EXPECT_THAT(opened, testsupport::StatusIs(core::StatusCode::kDataLoss, HasSubstr("authentication")));
#pragma once

#include <gmock/gmock.h>

#include "core/status.h"

namespace testsupport {

namespace internal {
inline const core::Status& StatusOf(const core::Status& status) { return status; }
template <typename T>
const core::Status& StatusOf(const core::Result<T>& result) {
  return result.status();
}
}  // namespace internal

MATCHER_P2(StatusIs, code, message_matcher,
           std::string("has code ") + core::StatusCodeName(code) + " and a message that " +
               ::testing::DescribeMatcher<std::string>(message_matcher, negation)) {
  const core::Status& status = internal::StatusOf(arg);
  *result_listener << "whose code is " << core::StatusCodeName(status.code()) << " and message \""
                   << status.message() << "\"";
  return status.code() == code &&
         ::testing::ExplainMatchResult(::testing::Matcher<std::string>(message_matcher), status.message(),
                                       result_listener);
}

}  // namespace testsupport
