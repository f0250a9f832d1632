/*
 * Tests how requests are opened, guarded and routed. The OpenRequest tests build httplib requests
 * by hand and need no network: Open binds query and body values to a Record, whose initial values
 * are the expected defaults. The later tests start a LocalServer on a free loopback port and talk
 * to it with a real client, so that connections, threads and the 404 answer take part. Captured
 * standard output and the debug setting belong to the whole process, so a test that changes them
 * releases or clears them before the next one runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/console.h"
#include "server/front_door.h"
#include "server/request_opening.h"
#include "server/routes.h"
#include "server/thread_per_connection.h"

namespace {

using testing::HasSubstr;

// No server parses this request, so the fields are filled here: a body makes it a POST, and path
// is the target up to the first '?'. Without a '?' find returns npos and substr takes the whole
// target. The query stays in target alone, as params is left empty.
httplib::Request MakeRequest(const std::string& target, const std::string& body = "",
                             const std::string& content_type = "") {
  httplib::Request req;
  req.method = body.empty() ? "GET" : "POST";
  req.target = target;
  req.path = target.substr(0, target.find('?'));
  req.body = body;
  if (!content_type.empty()) req.set_header("Content-Type", content_type);
  return req;
}

// The binding tests expect these values back when a request sets nothing. Small is a plain int, so
// that limiting to a narrow field can be seen beside the 64-bit Runs.
struct Record {
  std::string Name = "default";
  int64_t Runs = 25;
  int Small = 3;
};

// The callback holds record by reference, so bound values are in the caller's object when this
// returns.
server::Opening Open(const httplib::Request& req, httplib::Response& res, Record& record) {
  return server::OpenRequest(req, res, "probe", [&](server::Params& p) {
    p.Text("name", record.Name).Int("runs", record.Runs).Int("small", record.Small);
  });
}

TEST(OpenRequest, BindsQueryAndBodyValuesAndKeepsDefaults) {
  struct Case {
    httplib::Request req;
    std::string name;
    int64_t runs;
    int small;
  };
  // An empty value keeps the default, as a missing one does. Escapes are decoded before numbers
  // are read, so %2B9 becomes "+9" and gives 9. A form body wins over the query: runs=1 in the
  // target and runs=2 in the body give 2. A text/plain body is not read for parameters.
  const Case cases[] = {
      {MakeRequest("/p"), "default", 25, 3},
      {MakeRequest("/p?name=&runs="), "default", 25, 3},
      {MakeRequest("/p?name=a%20b&runs=-7&small=%2B9"), "a b", -7, 9},
      {MakeRequest("/p?runs=1", "name=from+body&runs=2", "application/x-www-form-urlencoded"), "from body", 2, 3},
      {MakeRequest("/p", "name=ignored", "text/plain"), "default", 25, 3},
      // 64-bit values; a narrow field takes the nearest value it can hold.
      {MakeRequest("/p?runs=99999999999&small=99999999999"), "default", 99999999999, 2147483647},
      {MakeRequest("/p?runs=-9223372036854775808&small=-99999999999"), "default", INT64_MIN, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    httplib::Response res;
    Record record;
    ASSERT_EQ(Open(c.req, res, record), server::Opening::kOk) << c.req.target << res.body;
    EXPECT_EQ(record.Name, c.name) << c.req.target;
    EXPECT_EQ(record.Runs, c.runs) << c.req.target;
    EXPECT_EQ(record.Small, c.small) << c.req.target;
    EXPECT_EQ(res.get_header_value("Access-Control-Allow-Origin"), "*");
  }
}

TEST(OpenRequest, MalformedRequestsAnswer400WithTheErrorText) {
  struct Case {
    std::string target;
    server::Opening opening;
    std::string body;
    bool cors;
  };
  // The stage that fails decides the headers: a broken escape is refused without the CORS header,
  // while a bad integer is refused with it, so a browser page can read that error. A number beyond
  // 64 bits is an error, unlike 99999999999 for a narrow field, which is cut to the field's limit.
  const Case cases[] = {
      {"/p?name=%zz", server::Opening::kBadForm, "invalid URL escape \"%zz\"\n", false},
      {"/p?runs=abc", server::Opening::kBadParams,
       "invalid value \"abc\" for integer parameter runs: not a decimal integer\n", true},
      {"/p?runs=1.5", server::Opening::kBadParams,
       "invalid value \"1.5\" for integer parameter runs: not a decimal integer\n", true},
      {"/p?runs=99999999999999999999", server::Opening::kBadParams,
       "invalid value \"99999999999999999999\" for integer parameter runs: value out of range\n", true},
  };
  for (const Case& c : cases) {
    httplib::Response res;
    Record record;
    EXPECT_EQ(Open(MakeRequest(c.target), res, record), c.opening) << c.target;
    EXPECT_EQ(res.status, 400) << c.target;
    EXPECT_EQ(res.body, c.body) << c.target;
    EXPECT_EQ(res.has_header("Access-Control-Allow-Origin"), c.cors) << c.target;
  }
}

TEST(OpenRequest, CorsHeadersReplaceEarlierValues) {
  httplib::Response res;
  res.set_header("Access-Control-Allow-Origin", "https://example.org");
  server::setCors(res);
  // httplib keeps headers in a multimap and set_header adds an entry beside an existing one, so
  // the count shows that the earlier origin was removed and not just joined by a second.
  EXPECT_EQ(res.get_header_value_count("Access-Control-Allow-Origin"), 1u);
  EXPECT_EQ(res.get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(res.get_header_value("Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(res.get_header_value("Access-Control-Allow-Methods"), "GET,HEAD,OPTIONS,POST,PUT");
}

TEST(OpenRequest, RequestLinesFollowTheDebugSwitch) {
  // The comparison below works both ways: "1" must print the request line and "0" must suppress
  // it.
  for (const char* setting : {"1", "0"}) {
    console::SetDebugSetting(setting);
    httplib::Response res;
    Record record;
    testing::internal::CaptureStdout();
    Open(MakeRequest("/p"), res, record);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("] INFO [probe]") != std::string::npos, std::string(setting) != "0") << setting;
  }
  // The setting outlives this test; without clearing it, later tests would run with the "0" of the
  // last round.
  console::SetDebugSetting("");
}

TEST(OpenRequest, DumpHidesCredentials) {
  httplib::Request req = MakeRequest("/training?csvfile=a.csv");
  req.set_header("Authorization", "Basic c2VjcmV0");
  req.set_header("Cookie", "session=secret");
  // Basic credentials are encoded, not encrypted, so the encoded text itself must be absent.
  // Finding the URL shows that the dump is not simply empty.
  std::string dump = server::DumpRequest(req);
  EXPECT_THAT(dump, HasSubstr("URL:/training?csvfile=a.csv"));
  EXPECT_THAT(dump, testing::Not(HasSubstr("secret")));
  EXPECT_THAT(dump, testing::Not(HasSubstr("c2VjcmV0")));
}

// An HTTP server on a loopback port, run on its own thread for one test: the
// library's own, or the service's with its front door.
class LocalServer {
 public:
  // The order matters: task queue and routes are in place before the server listens, and the port
  // is known before the thread starts. Waiting for is_running means that a client can connect as
  // soon as the constructor returns, and that the destructor stops a server that has really
  // started.
  explicit LocalServer(const std::function<void(httplib::Server&)>& setup, bool front_door = false)
      : server_(front_door ? std::make_unique<server::FrontDoorServer>(server::kDefaultMaxRequestBody)
                           : std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new server::ThreadPerConnection(); };
    setup(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return, which lets join finish. A std::thread destroyed while
  // still joinable would end the process.
  ~LocalServer() {
    server_->stop();
    thread_.join();
  }
  // Separate calls give separate clients with their own connections, which the two parallel
  // requests of the ThreadPerConnection test need.
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    return client;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

// The front door gathers an answer's head and body into one write: answers
// below, at and above the size it gathers arrive whole and in order, one
// after the other on one connection.
TEST(FrontDoor, AnswersOfEverySizeArriveWholeOnOneConnection) {
  // The letter depends on the position and on the block of 26 it lies in, so pieces that are
  // shifted by a few bytes show up. Position 0 gives 'a'; position 26 gives (182 + 1) % 26 = 1, so
  // the second block starts with 'b'.
  const auto pattern = [](size_t n) {
    std::string text(n, ' ');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
  };
  LocalServer local(
      [&](httplib::Server& s) {
        s.Get("/size", [&](const httplib::Request& req, httplib::Response& res) {
          // The handler sees the whole target; the size follows "?n=".
          res.set_content(pattern(std::stoul(req.target.substr(req.target.find("?n=") + 3))), "text/plain");
        });
      },
      /*front_door=*/true);
  httplib::Client client = local.Client();
  client.set_keep_alive(true);
  // The 2 comes after 300001 on purpose of the order: bytes left over from the large answer would
  // turn up in the small one. Size 0 covers a head without a body.
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{65000}, size_t{65536}, size_t{65537}, size_t{300001}, size_t{2}}) {
    auto res = client.Get("/size?n=" + std::to_string(n));
    ASSERT_TRUE(res) << n;
    EXPECT_EQ(res->status, 200) << n;
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(n));
    // EXPECT_TRUE instead of EXPECT_EQ keeps a mismatch from printing both texts, up to 300001
    // bytes long.
    EXPECT_TRUE(res->body == pattern(n)) << n << " bytes asked, " << res->body.size() << " came";
  }
  // A query with a second '?' is refused, as the HTTP library refuses it.
  auto refused = client.Get("/size?n=1?n=2");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
}

// Guarded has to turn an exception into a 500 answer and an ERROR line with the given name, plus
// the text of what() where there is one. What /fails had set before it threw must not reach the
// client. The thrown int covers exceptions that do not derive from std::exception.
TEST(Guarded, AFailingHandlerEndsOnlyItsRequest) {
  LocalServer local([](httplib::Server& s) {
    s.Get("/fails", server::Guarded("fails", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("half an answer", "text/plain");
            throw std::runtime_error("boom");
          }));
    s.Get("/throws-int", server::Guarded("throws-int", [](const httplib::Request&, httplib::Response&) {
            throw 42;
          }));
    s.Get("/works", server::Guarded("works", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fine", "text/plain");
          }));
  });
  httplib::Client client = local.Client();
  testing::internal::CaptureStdout();
  auto failed = client.Get("/fails");
  auto odd = client.Get("/throws-int");
  // The lines come from server threads, which share this process's standard output; the capture
  // ends after both answers are back.
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_THAT(failed->body, testing::Not(HasSubstr("half an answer")));
  EXPECT_THAT(out, HasSubstr("] ERROR [fails - unexpected failure: boom]"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->status, 500);
  EXPECT_THAT(out, HasSubstr("] ERROR [throws-int - unexpected failure]"));

  // The same server still answers, so neither exception ended the process or the listening thread.
  auto works = client.Get("/works");
  ASSERT_TRUE(works);
  EXPECT_EQ(works->body, "fine");
}

TEST(ThreadPerConnection, ARequestNeverWaitsForAnotherToEnd) {
  std::promise<void> second_arrived;
  // The handler is stored in a std::function, which needs a copyable lambda; a shared_future can
  // be copied, a plain future cannot.
  std::shared_future<void> arrived = second_arrived.get_future().share();
  LocalServer local([&](httplib::Server& s) {
    s.Get("/first", [arrived](const httplib::Request&, httplib::Response& res) {
      // Finishes only once the second request has been served alongside it.
      bool met = arrived.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      res.set_content(met ? "met" : "alone", "text/plain");
    });
    s.Get("/second", [&](const httplib::Request&, httplib::Response& res) {
      // A promise can be fulfilled once, so a second request to this path would throw.
      second_arrived.set_value();
      res.set_content("second", "text/plain");
    });
  });
  // Runs on its own thread because its handler blocks until /second is handled. If requests were
  // served one at a time and /first came first, its wait would run out after 60 seconds and it
  // would answer "alone". Should /second arrive first, the promise is already fulfilled and the
  // answer is still "met".
  auto first = std::async(std::launch::async, [&] { return local.Client().Get("/first"); });
  auto second = local.Client().Get("/second");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "second");
  auto first_result = first.get();
  ASSERT_TRUE(first_result);
  EXPECT_EQ(first_result->body, "met");
}

TEST(Routes, OnlyTheExactPathsAreServed) {
  server::CounterStore store("tarn");
  LocalServer local([&](httplib::Server& s) { server::RegisterRoutes(s, store); });
  httplib::Client client = local.Client();
  // Near misses such as a trailing slash, another case or a longer name must get the 404 text, so
  // routes may not match by prefix or without regard to case.
  for (const char* path : {"/training/", "/", "/Training", "/areyoubusy/x", "/tarnoptimizer", "/nothing"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body, "404 page not found\n") << path;
  }
  testing::internal::CaptureStdout();
  for (const char* path : {"/training", "/vantapredict", "/algoinfo", "/movetodeploy", "/moraytraining",
                           "/tarnoptimize", "/morayanomalytraintarn", "/morayanomalypredicttarn"}) {
    // No parameters are sent, so 200 shows that the route takes the method and answers, not that
    // its work succeeded.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
      httplib::Request req;
      req.method = method;
      req.path = path;
      auto res = client.send(req);
      ASSERT_TRUE(res) << path << " " << method;
      EXPECT_EQ(res->status, 200) << path << " " << method;
      EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*") << path << " " << method;
    }
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
