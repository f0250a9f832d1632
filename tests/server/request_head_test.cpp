/*
 * Tests the steps between the raw text of a request head and what the HTTP library gets to see.
 * ParseRequestHead splits the text or returns an error, DecideFraming tells from the parsed head
 * how the body is delimited, and LibraryHead writes a reduced head. A head can parse well and
 * still be refused by DecideFraming, so the two results are checked one after the other.
 */
#include "server/request_head.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using server::BodyFraming;

TEST(RequestHead, SplitsRequestLineAndHeaders) {
  // PROPFIND shows that the method may lie outside the common ones. Blanks around a header value
  // are dropped and those inside kept, so "  v w " gives "v w".
  auto head = server::ParseRequestHead("PROPFIND /vantapredict?a=1 HTTP/1.1\r\nHost: x\r\nX-Long:  v w \r\n\r\n");
  ASSERT_TRUE(head.ok()) << head.message();
  EXPECT_EQ(head->method, "PROPFIND");
  EXPECT_EQ(head->target, "/vantapredict?a=1");
  EXPECT_EQ(head->version, "HTTP/1.1");
  ASSERT_EQ(head->headers.size(), 2u);
  EXPECT_EQ(head->headers[1].first, "X-Long");
  EXPECT_EQ(head->headers[1].second, "v w");
}

TEST(RequestHead, MalformedHeadsAreErrors) {
  // In turn: no version, two spaces in a row, a fourth word, a protocol other than HTTP, a bracket
  // in the method, a header line without a colon and a space inside a header name.
  for (const char* text : {"GET /x\r\n\r\n", "GET  /x HTTP/1.1\r\n\r\n", "GET /x HTTP/1.1 extra\r\n\r\n",
                           "GET /x FTP/1.0\r\n\r\n", "G(T /x HTTP/1.1\r\n\r\n", "GET /x HTTP/1.1\r\nno colon\r\n\r\n",
                           "GET /x HTTP/1.1\r\nBad Name: v\r\n\r\n"}) {
    EXPECT_FALSE(server::ParseRequestHead(text).ok()) << text;
  }
}

TEST(RequestHead, FramingFollowsContentLengthAndChunkedOnly) {
  struct Case {
    const char* headers;
    bool ok;
    BodyFraming kind;
    uint64_t length;
    bool expects_continue;
  };
  // Names and the words chunked and 100-continue match in either case. Equal repeated lengths are
  // accepted, differing ones refused. Chunked wins over a length, so the 40 is reported as 0.
  // 18446744073709551615 is the largest uint64_t, and one more is an error instead of wrapping to
  // 0.
  const Case cases[] = {
      {"", true, BodyFraming::kNone, 0, false},
      {"Content-Length: 0\r\n", true, BodyFraming::kNone, 0, false},
      {"content-length: 12\r\n", true, BodyFraming::kLength, 12, false},
      {"Content-Length: 18446744073709551615\r\n", true, BodyFraming::kLength, 18446744073709551615u, false},
      {"Content-Length: 5\r\nContent-Length: 5\r\n", true, BodyFraming::kLength, 5, false},
      {"Content-Length: 5\r\nExpect: 100-Continue\r\n", true, BodyFraming::kLength, 5, true},
      {"Transfer-Encoding: Chunked\r\n", true, BodyFraming::kChunked, 0, false},
      {"Transfer-Encoding: chunked\r\nContent-Length: 40\r\n", true, BodyFraming::kChunked, 0, false},
      {"Content-Length: 5\r\nContent-Length: 6\r\n", false, BodyFraming::kNone, 0, false},
      {"Content-Length: -1\r\n", false, BodyFraming::kNone, 0, false},
      {"Content-Length: 1e3\r\n", false, BodyFraming::kNone, 0, false},
      {"Content-Length: 18446744073709551616\r\n", false, BodyFraming::kNone, 0, false},
      {"Transfer-Encoding: gzip, chunked\r\n", false, BodyFraming::kNone, 0, false},
      {"Transfer-Encoding: identity\r\n", false, BodyFraming::kNone, 0, false},
  };
  for (const Case& c : cases) {
    auto head = server::ParseRequestHead(std::string("POST /x HTTP/1.1\r\n") + c.headers + "\r\n");
    ASSERT_TRUE(head.ok()) << c.headers;
    auto framing = server::DecideFraming(*head);
    ASSERT_EQ(framing.ok(), c.ok) << c.headers;
    // An error holds no framing to read; the remaining columns of such rows are fillers.
    if (!c.ok) continue;
    EXPECT_EQ(framing->kind, c.kind) << c.headers;
    EXPECT_EQ(framing->length, c.length) << c.headers;
    EXPECT_EQ(framing->expects_continue, c.expects_continue) << c.headers;
  }
}

TEST(RequestHead, LibraryHeadCarriesNoBodyFraming) {
  auto head = server::ParseRequestHead(
      "PATCH /training?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n"
      "Transfer-Encoding: chunked\r\nRange: bytes=0-1\r\nContent-Type: text/plain\r\n\r\n");
  ASSERT_TRUE(head.ok());
  // PATCH is passed on as GET, and without Content-Length or Transfer-Encoding the head announces
  // no body, so the library has none to wait for. Range is dropped as well.
  EXPECT_EQ(server::LibraryHead(*head), "GET /training HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\n\r\n");
  // HEAD keeps its name, since an answer to it must not carry a body.
  head->method = "HEAD";
  EXPECT_THAT(server::LibraryHead(*head), testing::StartsWith("HEAD /training HTTP/1.1\r\n"));
}

// The query stays with the front door, unless it holds a second '?', which
// the library refuses.
TEST(RequestHead, LibraryHeadLeavesTheQueryOut) {
  // An escaped %3F does not count as a second '?', and "/p%3Fx?y" is cut at the real one.
  const struct {
    const char* target;
    const char* library_target;
  } cases[] = {
      {"/p", "/p"},          {"/p?", "/p"},      {"/p?a=1&b=%3F", "/p"},
      {"/p?a=1?b=2", "/p?a=1?b=2"}, {"/?", "/"}, {"/p%3Fx?y", "/p%3Fx"},
  };
  for (const auto& c : cases) {
    auto head = server::ParseRequestHead(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(head.ok()) << c.target;
    EXPECT_EQ(server::LibraryHead(*head), std::string("GET ") + c.library_target + " HTTP/1.1\r\nHost: h\r\n\r\n")
        << c.target;
  }
  // A request line the library takes loses its query; one byte longer keeps
  // it, and the library answers 414 as it would.
  for (size_t line : {size_t{CPPHTTPLIB_REQUEST_URI_MAX_LENGTH}, size_t{CPPHTTPLIB_REQUEST_URI_MAX_LENGTH} + 1}) {
    // The fixed part is 18 bytes with its line end, so line - 18 letters make a request line of
    // exactly line bytes.
    const std::string target = "/p?" + std::string(line - std::string("GET /p? HTTP/1.1\r\n").size(), 'a');
    auto head = server::ParseRequestHead("GET " + target + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(head.ok());
    const std::string library_target = line <= CPPHTTPLIB_REQUEST_URI_MAX_LENGTH ? "/p" : target;
    EXPECT_EQ(server::LibraryHead(*head), "GET " + library_target + " HTTP/1.1\r\n\r\n") << line;
  }
}

}  // namespace
