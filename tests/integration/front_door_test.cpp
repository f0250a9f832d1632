// The service's front door through the real binary: every method with every
// body framing, the body cap, the request-line limit and long form bodies.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/raw_connection.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::RawConnection;
using testsupport::RawReply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

// Scans /proc/<pid>/status for the VmRSS line and returns its figure in kB. It returns -1 when the
// file cannot be opened or has no such line; the cap test's ASSERT_GT(before, 0) turns that into a
// failure instead of a meaningless difference.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // "VmRSS:" is six characters long; stol skips the padding after it and stops at the " kB"
    // unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Encodes body in chunked framing, with an extension on each size line and a trailer after the
// zero chunk, so a reader has to cope with both. With piece 4, "deploy=b2" becomes chunks "depl",
// "oy=b" and "2" under sizes 4, 4 and 1. An empty body gives only the terminator. The piece must
// be above zero, or the loop would not advance.
std::string Chunked(const std::string& body, size_t piece) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += piece) {
    std::string part = body.substr(at, piece);
    char size[32];
    // Chunk sizes are hexadecimal: a 65536-byte piece is announced as 10000.
    std::snprintf(size, sizeof size, "%zx;note=x\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\nX-Trailer: t\r\n\r\n";
}

// Each test calls Start itself, because the settings differ from test to test. The folder is
// declared before the server, so the server is destroyed first, while its folder still exists.
class FrontDoorTest : public testing::Test {
 protected:
  void Start(const std::string& env) {
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env(env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

// The training endpoint refuses a non-numeric deploy before any work, so its
// answer shows where the value was read from.
TEST_F(FrontDoorTest, EveryMethodWithEveryFramingIsAnswered) {
  Start("MORAYDEBUG=0\n");
  const std::string form = "deploy=b2";
  const std::string from_body = "invalid value \"b2\" for integer parameter deploy: not a decimal integer\n";
  const std::string from_query = "invalid value \"q1\" for integer parameter deploy: not a decimal integer\n";
  struct Framing {
    const char* name;
    std::string headers;
    std::string body;
  };
  // The third field is what goes out together with the head. The expect-continue row announces 9
  // bytes but leaves it empty, because the form is sent only after the interim 100.
  const Framing framings[] = {
      {"none", "", ""},
      {"content-length", "Content-Length: " + std::to_string(form.size()) + "\r\n", form},
      {"chunked", "Transfer-Encoding: chunked\r\n", Chunked(form, 4)},
      {"expect-continue", "Content-Length: " + std::to_string(form.size()) + "\r\nExpect: 100-continue\r\n", ""},
  };
  for (const char* method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "TRACE", "PROPFIND"}) {
    // One connection per method: a body left unread would spoil the next request.
    RawConnection connection(tarn_->port());
    ASSERT_TRUE(connection.connected());
    // A reply to HEAD carries no body even where its headers give a length, so Receive has to
    // know, and the expected body is empty.
    const bool head = std::string(method) == "HEAD";
    for (const Framing& framing : framings) {
      const std::string where = std::string(method) + " " + framing.name;
      // Only the "none" row has neither headers nor body, so it alone puts the value in the query;
      // expect-continue has headers and keeps the bare path.
      const std::string target = framing.body.empty() && framing.headers.empty() ? "/training?deploy=q1" : "/training";
      ASSERT_TRUE(connection.Send(std::string(method) + " " + target + " HTTP/1.1\r\nHost: t\r\n" +
                                  "Content-Type: application/x-www-form-urlencoded\r\n" + framing.headers + "\r\n" +
                                  framing.body))
          << where;
      RawReply reply = connection.Receive(head);
      // The interim 100 must be read off first; the second Receive then gets the final answer on
      // the same connection.
      if (std::string(framing.name) == "expect-continue") {
        ASSERT_EQ(reply.status, 100) << where;
        ASSERT_TRUE(connection.Send(form));
        reply = connection.Receive(head);
      }
      ASSERT_EQ(reply.status, 400) << where << "\n" << reply.head;
      EXPECT_EQ(reply.body, head ? "" : target == "/training" ? from_body : from_query) << where;
      EXPECT_THAT(reply.head, HasSubstr("Access-Control-Allow-Origin: *")) << where;
    }
  }
  // What curl sends for -X POST without data: no length, no chunks.
  const std::string url = "http://127.0.0.1:" + std::to_string(tarn_->port()) + "/training?deploy=q1";
  // The quotes keep the shell from treating the "?" as a pattern. Without -f, curl exits 0 on a
  // 400 as well, so the exit status shows a completed exchange and the body shows the refusal.
  FILE* curl = ::popen(("curl -s -m 60 -X POST '" + url + "'").c_str(), "r");
  ASSERT_NE(curl, nullptr);
  std::string answer;
  char chunk[256];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, curl)) answer.append(chunk, n);
  EXPECT_EQ(::pclose(curl), 0);
  EXPECT_EQ(answer, from_query);
}

TEST_F(FrontDoorTest, MalformedFramingAndOversizedHeadsAreRefused) {
  Start("MORAYDEBUG=0\n");
  struct Case {
    std::string request;
    int status;
    const char* text;
  };
  // The 9000-character query breaks the request-line limit and gives 414 with an empty body. The
  // last row has a short request line but a 70000-character header name, so the limit on the whole
  // head, 65536 bytes, applies instead.
  const Case cases[] = {
      {"POST /training HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", 400,
       "conflicting Content-Length headers\n"},
      {"POST /training HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400, "unsupported Transfer-Encoding \"gzip\"\n"},
      {"POST /training HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, "malformed chunked request body\n"},
      {"GET /training?" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414, ""},
      {"GET /training HTTP/1.1\r\n" + std::string(70000, 'h') + ": v\r\n\r\n", 431,
       "request head larger than 65536 bytes\n"},
  };
  // Each case gets its own connection, since nothing reliable can follow a request whose framing
  // was refused.
  for (const Case& c : cases) {
    RawConnection connection(tarn_->port());
    ASSERT_TRUE(connection.Send(c.request));
    RawReply reply = connection.Receive();
    EXPECT_EQ(reply.status, c.status) << c.request.substr(0, 60);
    EXPECT_EQ(reply.body, c.text) << c.request.substr(0, 60);
  }
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
}

TEST_F(FrontDoorTest, BodiesOverTheCapAreRefusedWithoutBeingRead) {
  Start("MORAYDEBUG=0\nMAXREQUESTBODY=1048576\n");
  const long before = ResidentKilobytes(tarn_->pid());
  ASSERT_GT(before, 0);
  {
    // Announced far beyond the cap: the answer comes before any body byte.
    RawConnection connection(tarn_->port());
    ASSERT_TRUE(connection.Send("POST /vantapredict HTTP/1.1\r\nContent-Length: 4000000000\r\n\r\n"));
    RawReply reply = connection.Receive();
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body, "request body larger than 1048576 bytes\n");
    EXPECT_THAT(reply.head, HasSubstr("Connection: close"));
    // Whatever the client still pushes is dropped, never kept.
    const std::string megabyte(1 << 20, 'x');
    // The loop offers up to 256 MiB. A failed Send just ends it, as the server may close the
    // connection at any point after its answer.
    for (int i = 0; i < 256 && connection.Send(megabyte); ++i) {
    }
  }
  {
    // Chunked: read up to the cap, then refused.
    RawConnection connection(tarn_->port());
    ASSERT_TRUE(connection.Send("PUT /vantapredict HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string piece = Chunked(std::string(64 * 1024, 'y'), 64 * 1024);
    // Cutting off the terminator leaves one bare chunk that can be repeated without ending the
    // body. The literal must match what Chunked appends, or the cut falls in the wrong place.
    const std::string chunk = piece.substr(0, piece.size() - std::string("0\r\nX-Trailer: t\r\n\r\n").size());
    // Sixteen chunks of 64 KiB make exactly the 1 MiB cap, so the seventeenth exceeds it; forty
    // would come to 2.5 MiB.
    for (int i = 0; i < 40 && connection.Send(chunk); ++i) {
    }
    RawReply reply = connection.Receive();
    EXPECT_EQ(reply.status, 413);
  }
  const long after = ResidentKilobytes(tarn_->pid());
  // Both figures are in kB, so the allowance is 64 MiB: room for ordinary growth, yet far less
  // than the 256 MiB offered above.
  EXPECT_LT(after - before, 64 * 1024) << "resident " << before << " kB before, " << after << " kB after";
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
  // A body just under the cap is read.
  std::string form = "algokey=nosuch&inputdata=" + std::string(1048576 - 40, '1');
  // The form is 25 characters of names and separators plus 1048536 digits, 1048561 bytes in all,
  // 15 under the cap.
  testsupport::Reply reply = tarn_->Post("/vantapredict", form);
  EXPECT_EQ(reply.status, 200);
}

// A wide model's input (hundreds of values) only fits a form body.
TEST_F(FrontDoorTest, LongFormBodiesReachTheEndpoint) {
  Start("MORAYDEBUG=1\n");
  std::string inputdata;
  // to_string writes six decimals, so the first value "1000.125000" is cut to "1000.12500". 800
  // values of 10 characters and 799 commas make 8799 characters, which the next check holds above
  // 8192.
  for (int i = 0; i < 800; ++i) inputdata += (i ? "," : "") + std::to_string(1000.125 + i).substr(0, 10);
  ASSERT_GT(inputdata.size(), 8192u);
  testsupport::Reply reply = tarn_->Post("/vantapredict", "algokey=nosuch_json&inputdata=" + inputdata);
  EXPECT_EQ(reply.status, 200) << reply.body;
  // The whole list must appear between its line breaks, so a value lost or cut on the way would
  // fail here.
  EXPECT_THAT(tarn_->Stdout(), HasSubstr("INFO [vantapredict Inputdata=\n" + inputdata + "\n"));
}

}  // namespace
