// The token comparison and the check of the Authorization header.
#include "opsview/access_token.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(AccessToken, ConstantTimeEqualComparesWholeTexts) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"secret", "secret", true},
      {"secret", "secreT", false},
      {"secret", "secre", false},
      {"secre", "secret", false},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opsview::ConstantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(opsview::ConstantTimeEqual(std::string_view("ab\0", 3), std::string_view("ab", 2)));
}

// The token is read once; this test sets it before the first look.
TEST(AccessToken, OnlyTheBearerTokenItselfIsAccepted) {
  ::setenv("TARNTOKEN", "t0ken-42", 1);
  ASSERT_TRUE(opsview::TokenRequired());
  EXPECT_TRUE(opsview::TokenAccepted("Bearer t0ken-42"));
  EXPECT_TRUE(opsview::TokenAccepted("bearer t0ken-42"));
  for (const char* header : {"", "Bearer", "Bearer ", "Bearer t0ken-4", "Bearer t0ken-421", "Basic t0ken-42",
                             "t0ken-42", "Bearer  t0ken-42"}) {
    EXPECT_FALSE(opsview::TokenAccepted(header)) << header;
  }
}

}  // namespace
