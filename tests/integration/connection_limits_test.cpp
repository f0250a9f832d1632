// What a connection may hold of the service, through the real binary: a head
// must be complete within HEADTIMEOUT seconds of its first byte, connections
// beyond MAXCONNECTIONS are answered 503, and so is one for which no thread
// can be started; the listening thread never serves one, so the service goes
// on answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_connection.h"
#include "support/tarn_server.h"
#include "support/task_limit.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testsupport::RawConnection;
using testsupport::RawReply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

constexpr char kKeepAliveRequest[] = "GET /areyoubusy HTTP/1.1\r\nHost: tarn\r\n\r\n";

std::unique_ptr<TarnServer> Start(const testsupport::TempDir& dir, TarnOptions options) {
  auto started = TarnServer::Start(dir.path(), std::move(options));
  EXPECT_TRUE(started.ok()) << started.message();
  return started.ok() ? std::move(*started) : nullptr;
}

// A head sent in part, or a byte at a time more slowly than it may take, is
// cut off with 408 once the deadline passes; the bytes keep each read short,
// so only a deadline for the whole head ends it.
TEST(ConnectionLimits, HeadNotCompleteInTimeIsAnswered408) {
  testsupport::TempDir dir;
  auto tarn = Start(dir, TarnOptions().Env("HEADTIMEOUT=1\n"));
  ASSERT_TRUE(tarn);
  const std::string expected_body = "request head not complete within 1 seconds\n";
  {
    RawConnection partial(tarn->port());
    ASSERT_TRUE(partial.connected());
    ASSERT_TRUE(partial.Send("GET /areyoubusy HTTP/1.1\r\nHost: tarn\r\n"));
    RawReply reply = partial.Receive();
    EXPECT_EQ(reply.status, 408) << reply.head;
    EXPECT_THAT(reply.head, HasSubstr("HTTP/1.1 408 Request Timeout\r\n"));
    EXPECT_EQ(reply.body, expected_body);
  }
  {
    RawConnection trickle(tarn->port());
    ASSERT_TRUE(trickle.connected());
    const std::string head = std::string("GET /areyoubusy HTTP/1.1\r\nX-Slow: ") + std::string(400, 'a') + "\r\n\r\n";
    size_t sent = 0;
    while (sent < head.size() && !trickle.Readable(100)) ASSERT_TRUE(trickle.Send(head.substr(sent++, 1)));
    EXPECT_LT(sent, head.size()) << "the whole head went through a byte at a time";
    RawReply reply = trickle.Receive();
    EXPECT_EQ(reply.status, 408) << reply.head;
    EXPECT_EQ(reply.body, expected_body);
  }
  // A head that comes in time is served, also after a keep-alive pause longer
  // than the deadline (the deadline runs from a request's first byte).
  RawConnection prompt(tarn->port());
  ASSERT_TRUE(prompt.connected());
  ASSERT_TRUE(prompt.Send(kKeepAliveRequest));
  EXPECT_EQ(prompt.Receive().status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(prompt.Send(kKeepAliveRequest));
  EXPECT_EQ(prompt.Receive().status, 200);
}

// A head that comes in pieces within the deadline is served, and what came
// after it in the last piece (the next request) is served next.
TEST(ConnectionLimits, HeadInPiecesWithinTheDeadlineIsServed) {
  testsupport::TempDir dir;
  auto tarn = Start(dir, TarnOptions().Env("HEADTIMEOUT=30\n"));
  ASSERT_TRUE(tarn);
  RawConnection pieces(tarn->port());
  ASSERT_TRUE(pieces.connected());
  const std::vector<std::string> sent = {"GET /areyoubusy HTTP/1.1\r\n", "Host: tarn\r\n", "X-Pieces: 3\r", "\n",
                                         "\r\nGET /areyoubusy HTTP/1.1\r\nHost: tarn\r\n\r\n"};
  for (const std::string& piece : sent) {
    ASSERT_TRUE(pieces.Send(piece));
    // Apart, so that each arrives by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int answer = 0; answer < 2; ++answer) {
    RawReply reply = pieces.Receive();
    EXPECT_EQ(reply.status, 200) << reply.head;
    EXPECT_THAT(reply.body, testing::StartsWith("tarn,")) << reply.body;
  }
}

// Three connections held open (each served a keep-alive request, so the
// service has taken each in) leave none for a fourth under MAXCONNECTIONS=3;
// once one closes, new connections are served again.
TEST(ConnectionLimits, ConnectionsBeyondTheCapAreAnswered503) {
  testsupport::TempDir dir;
  auto tarn = Start(dir, TarnOptions().Env("MAXCONNECTIONS=3\n"));
  ASSERT_TRUE(tarn);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(tarn->port()));
    ASSERT_TRUE(held.back()->connected());
    ASSERT_TRUE(held.back()->Send(kKeepAliveRequest));
    ASSERT_EQ(held.back()->Receive().status, 200);
  }
  for (int i = 0; i < 2; ++i) {
    RawConnection refused(tarn->port());
    ASSERT_TRUE(refused.connected());
    const std::string answer = refused.ReceiveToEnd();
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
    EXPECT_THAT(answer, HasSubstr("\r\n\r\ntoo many open connections\n"));
  }
  // The held connections are served on.
  ASSERT_TRUE(held[0]->Send(kKeepAliveRequest));
  EXPECT_EQ(held[0]->Receive().status, 200);
  EXPECT_THAT(tarn->Stdout(),
              HasSubstr("WARN [server - 3 connections are open, as many as MAXCONNECTIONS allows; new ones are "
                        "answered 503]"));

  held.pop_back();
  // The closed connection's thread ends a moment later.
  int status = 0;
  for (int attempt = 0; attempt < 600 && status != 200; ++attempt) {
    status = tarn->Get("/areyoubusy").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

// With no thread to be had (the task limit of the user nobody passed), a new
// connection is answered 503 at once; an idle one served on the listening
// thread would stop every later connection. With threads again, it serves.
TEST(ConnectionLimits, ConnectionWithoutAThreadIsAnswered503) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run tarn as the user nobody under a task limit";
  testsupport::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  auto tarn = Start(dir, TarnOptions().AsNobody());
  ASSERT_TRUE(tarn);
  // The service alone passes a limit of one task.
  ASSERT_TRUE(testsupport::LimitTasksOfNobodyProcess(tarn->pid(), 1, /*keep_hard=*/true));
  // Threads whose connections ended (the start's questions) wait for the next
  // connection and serve it; held open, they are taken. Then no thread is to
  // be had.
  std::vector<std::unique_ptr<RawConnection>> served;
  for (int i = 0; i < 8; ++i) {
    auto connection = std::make_unique<RawConnection>(tarn->port());
    ASSERT_TRUE(connection->connected());
    ASSERT_TRUE(connection->Send(kKeepAliveRequest));
    RawReply reply = connection->Receive();
    if (reply.status == 503) break;
    ASSERT_EQ(reply.status, 200) << reply.head;
    served.push_back(std::move(connection));
  }
  ASSERT_LT(served.size(), 8u) << "every connection found a thread under a limit of one task";
  for (int i = 0; i < 2; ++i) {
    RawConnection idle(tarn->port());
    ASSERT_TRUE(idle.connected());
    const std::string answer = idle.ReceiveToEnd();
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
    EXPECT_THAT(answer, HasSubstr("\r\n\r\nno thread can be started for the connection\n"));
  }
  EXPECT_THAT(tarn->Stdout(), HasSubstr("ERROR [server - cannot start a thread: "));
  ASSERT_TRUE(testsupport::LimitTasksOfNobodyProcess(tarn->pid(), RLIM_INFINITY, /*keep_hard=*/true));
  EXPECT_EQ(tarn->Get("/areyoubusy").status, 200);
}

}  // namespace
