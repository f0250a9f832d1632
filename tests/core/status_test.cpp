// Status codes: every failure has a kind, context keeps it, and results
// pass it on.
#include "core/status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/status_matchers.h"

namespace {

using core::StatusCode;
using testsupport::StatusIs;
using ::testing::Eq;

// The remainder is tested against 0 and not 1 because in C++ it is -1 for a negative odd number.
core::Result<int> Half(int n) {
  if (n % 2 != 0) return core::InvalidArgumentError("odd: " + std::to_string(n));
  return n / 2;
}

// A failed first halving leaves at once through ASSIGN_OR_RETURN, and the second result is
// returned as it is, so the text names the number that was odd at the step that failed: 6 halves
// to 3 and gives "odd: 3".
core::Result<int> Quarter(int n) {
  ASSIGN_OR_RETURN(const int half, Half(n));
  return Half(half);
}

TEST(StatusCodes, EachKindKeepsItsCodeAndText) {
  const struct {
    core::Status status;
    StatusCode code;
    const char* name;
  } cases[] = {
      {core::Error("plain"), StatusCode::kUnknown, "Unknown"},
      {core::InvalidArgumentError("plain"), StatusCode::kInvalidArgument, "InvalidArgument"},
      {core::NotFoundError("plain"), StatusCode::kNotFound, "NotFound"},
      {core::DataLossError("plain"), StatusCode::kDataLoss, "DataLoss"},
      {core::UnavailableError("plain"), StatusCode::kUnavailable, "Unavailable"},
      {core::InternalError("plain"), StatusCode::kInternal, "Internal"},
      {core::ResourceExhaustedError("plain"), StatusCode::kResourceExhausted, "ResourceExhausted"},
      // A failure made with the ok code is still a failure.
      {core::Status::Error(StatusCode::kOk, "plain"), StatusCode::kUnknown, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.name;
    EXPECT_THAT(c.status, StatusIs(c.code, Eq("plain")));
    EXPECT_STREQ(core::StatusCodeName(c.status.code()), c.name);
    // Context is put before the text with a colon and a blank, and the code must come through
    // unchanged.
    EXPECT_THAT(c.status.WithContext("reading x"), StatusIs(c.code, Eq("reading x: plain")));
  }
  EXPECT_EQ(core::Status::Ok().code(), StatusCode::kOk);
  // Context added to a success must not make a failure of it.
  EXPECT_TRUE(core::Status::Ok().WithContext("reading x").ok());
}

TEST(StatusCodes, ResultsPassTheCodeOn) {
  EXPECT_EQ(*Quarter(8), 2);
  EXPECT_THAT(Quarter(6), StatusIs(StatusCode::kInvalidArgument, Eq("odd: 3")));
  EXPECT_THAT(Quarter(5), StatusIs(StatusCode::kInvalidArgument, Eq("odd: 5")));
}

}  // namespace
