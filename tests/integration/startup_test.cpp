// Start-up of the real binary: command line, settings, log file, first date.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lmdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/json.h"
#include "db/tarndb.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::TarnOptions;
using testsupport::TarnServer;

// Matches may overlap, because each search resumes one character after the last match began: "aa"
// in "aaa" counts 2.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Probes by binding a throwaway socket to the loopback address. The answer holds only for that
// moment: the socket is closed again before returning, so another process can take the port before
// the caller uses it.
bool PortIsFree(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int one = 1;
  // Without this option, connections of an earlier server still in TIME_WAIT would make bind fail
  // on Linux although nothing listens on the port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

// Reads the record back through the program's own database code and takes the "Firstdate" field of
// its JSON. The failure text is 12 characters long, so it can pass neither the length check of 10
// nor a comparison with a date.
std::string FirstDate(const std::filesystem::path& dir) {
  auto stored = tarndb::Opendb((dir / "tarn.db").string(), "FirstDate", tarndb::kReadFirstDate, "");
  if (!stored.ok()) return "(unreadable)";
  return core::json::Json::parse(*stored)["Firstdate"];
}

// Writes a first date into a new tarn.db the way an earlier start would have.
void SeedFirstDate(const std::filesystem::path& dir, const std::string& date) {
  // The ASSERT macros return from this function only, which is why it is void. The calling test
  // goes on after a failure here and fails later on its own checks.
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi dbi = 0;
  ASSERT_EQ(mdb_env_create(&env), 0);
  // LMDB needs room for named databases to be set before the environment is opened; otherwise
  // opening "FirstDate" by name below would fail.
  ASSERT_EQ(mdb_env_set_maxdbs(env, 4), 0);
  // MDB_NOSUBDIR makes tarn.db the data file itself instead of a folder, and MDB_NOLOCK keeps LMDB
  // from putting a lock file beside it.
  ASSERT_EQ(mdb_env_open(env, (dir / "tarn.db").c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0600), 0);
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  ASSERT_EQ(mdb_dbi_open(txn, "FirstDate", MDB_CREATE, &dbi), 0);
  // The key is the 9 characters of the name without the terminating zero; a length of 10 would
  // store a different key.
  MDB_val key{9, const_cast<char*>("FirstDate")};
  MDB_val value{date.size(), const_cast<char*>(date.data())};
  ASSERT_EQ(mdb_put(txn, dbi, &key, &value, 0), 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  // Closed before returning, so the test no longer holds the file open when the server starts on
  // it.
  mdb_env_close(env);
}

TEST(Startup, NoArgumentsAndNoSettingsServeLocalhost8000) {
  if (!PortIsFree(8000)) GTEST_SKIP() << "port 8000 is in use on this machine";
  testsupport::TempDir dir;
  auto tarn = TarnServer::Start(dir.path(), TarnOptions().Args({}));
  // The probe above and the server's own bind are separate steps. A port lost between them skips
  // the test, while other start failures still fail it.
  if (!tarn.ok() && tarn.message().find("address already in use") != std::string::npos)
    GTEST_SKIP() << "port 8000 was taken meanwhile";
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  EXPECT_EQ((*tarn)->host(), "localhost");
  EXPECT_EQ((*tarn)->port(), 8000);

  // The reply is compared as text, so symbolic links in the temporary path are resolved first.
  const std::string cwd = std::filesystem::canonical(dir.path()).string();
  const std::string program = std::filesystem::path(TARN_BINARY).filename().string();
  EXPECT_EQ((*tarn)->Get("/areyoubusy").body, "tarn,no,localhost,8000,Linux," + cwd + "/" + program);

  // One ERROR line of the settings reader for each of the four keys.
  std::string out = (*tarn)->Stdout();
  EXPECT_EQ(Count(out, "] ERROR [GoDotEnvVariable - open tarn.env: no such file or directory]"), 4u) << out;
  EXPECT_EQ(Count(out, "] INFO [GoDotEnvVariable]"), 4u);
  // Without a passphrase models can be neither sealed nor opened, and the
  // console says so once.
  EXPECT_EQ(Count(out, "] WARN [MODELPASSPHRASE is not set in tarn.env - model files can be neither sealed nor "
                       "opened until it is]"),
            1u)
      << out;
  // The first start stores today's date and creates the database with it.
  EXPECT_THAT(out, HasSubstr("] WARN [opendb tarndb no bucket]"));
  // Only the length is checked, since the date depends on the day of the run: "2001-02-03" has 10
  // characters.
  EXPECT_EQ(FirstDate(dir.path()).size(), 10u);
  EXPECT_THAT((*tarn)->Stderr(), HasSubstr("-->TARN is running on Linux ("));
}

TEST(Startup, SecondStartKeepsTheFirstDateAndLogsAgain) {
  testsupport::TempDir dir;
  SeedFirstDate(dir.path(), "2001-02-03");
  std::string second_stdout;
  for (int start = 0; start < 2; ++start) {
    auto tarn = TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\n"));
    ASSERT_TRUE(tarn.ok()) << tarn.message();
    std::string out = (*tarn)->Stdout();
    // The comparison with start == 1 checks both directions: the first start must not find the log
    // folder, and the second must report that it exists.
    EXPECT_EQ(out.find("] WARN [main - mkdir tarnlogs: file exists]") != std::string::npos, start == 1) << out;
    (*tarn)->Stop();
  }
  // The seeded date lies far in the past, so a start that wrote its own date over it would show
  // here.
  EXPECT_EQ(FirstDate(dir.path()), "2001-02-03");

  std::string log = testsupport::ReadText(dir.File("tarnlogs/tarnlogs.txt"));
  // Matches a bracketed timestamp with four fractional digits and a zone, then captures the INFO
  // message. The iterator passes over text of any other shape, so the list below covers these
  // entries only.
  std::regex entry(R"(\[\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2}\.\d{4} \S+\] INFO \[([^\]]*)\]\n)");
  std::vector<std::string> messages;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
    messages.push_back((*it)[1].str());
  // Two pairs in this order show that the second start appended to the log instead of replacing
  // it.
  EXPECT_THAT(messages, testing::ElementsAre("Starting TARN", "TARN successfully started", "Starting TARN",
                                             "TARN successfully started"))
      << log;
}

TEST(Startup, SettingsFileIsRead) {
  testsupport::TempDir dir;
  // The replies to the requests below are not examined; they are sent for the lines they cause, or
  // must not cause, on the console.
  auto tarn = TarnServer::Start(dir.path(), TarnOptions().Env("KUBERNETES=0\nMORAYDEBUG=0\nMODELPASSPHRASE=s3cret-pass\n"
                                                               "SFTPKNOWNHOSTS=/nonexistent/known_hosts\n"));
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  (*tarn)->Get("/getalgokeys?algokey=all");
  (*tarn)->Get("/vantapredict?algokey=nosuch_json&inputdata=1,2&islogistic=1");
  std::string out = (*tarn)->Stdout();
  EXPECT_THAT(out, Not(HasSubstr("ERROR [GoDotEnvVariable")));
  // MORAYDEBUG=0 silences the endpoint's own lines, not the database's list
  // nor the lines of the operations below the endpoints (README names them).
  EXPECT_THAT(out, Not(HasSubstr("INFO [getalgokeys]")));
  EXPECT_THAT(out, Not(HasSubstr("INFO [vantapredict")));
  EXPECT_THAT(out, HasSubstr("] INFO [opendb tarndb]\n"));
  EXPECT_THAT(out, HasSubstr("] INFO [readinfoalgovanta Root path=./models]\n"));
  // The database holds just the first date at this point, so the listing has a single key.
  EXPECT_EQ(Count(out, R"({"TARNALGOKEYS":[{"key1":"FirstDate"}]})"), 1u) << out;
  // The passphrase is never shown.
  EXPECT_THAT(out + (*tarn)->Stderr(), Not(HasSubstr("s3cret-pass")));
}

TEST(Startup, KubernetesModeServesOnOwnAddressAndAFreePort) {
  testsupport::TempDir dir;
  auto tarn = TarnServer::Start(dir.path(), TarnOptions().Env("KUBERNETES=1\n").Args({}));
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  const std::string host = (*tarn)->host();
  // The machine's IPv4 address, or empty (all interfaces) when its name has none.
  EXPECT_TRUE(host.empty() || std::regex_match(host, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << host;
  std::string busy = (*tarn)->Get("/areyoubusy").body;
  // Searching backwards from position 0 is a prefix test; the folder and program path that follow
  // are left open. With an empty host the prefix has two commas in a row: "tarn,no,,".
  EXPECT_EQ(busy.rfind("tarn,no," + host + "," + std::to_string((*tarn)->port()) + ",Linux,", 0), 0u) << busy;
}

TEST(Startup, HelpScreenEndsWithStatus255) {
  testsupport::TempDir dir;
  testsupport::TarnExit run = testsupport::RunTarnToExit(dir.path(), {"help"});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_THAT(run.stdout_text, HasSubstr("help screen"));
  for (const char* request : {"/training", "/vantapredict", "/algoinfo", "/movetodeploy", "/getalgokeys",
                              "/tarnoptimize", "modelsearchtuner", "FTPPass", "islogistic=<0|1>", "mode=<1|2|3>",
                              "TARNQUIET=1"})
    EXPECT_THAT(run.stdout_text, HasSubstr(request));
}

TEST(Startup, UnknownHttpsOptionEndsWithStatus2) {
  testsupport::TempDir dir;
  testsupport::TarnExit run = testsupport::RunTarnToExit(dir.path(), {"-bogus", "9000", "1"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_THAT(run.stderr_text, HasSubstr("-bogus"));
  EXPECT_THAT(run.stderr_text, HasSubstr("HTTPS network address"));
  EXPECT_THAT(run.stderr_text, HasSubstr("certificate PEM file"));
  EXPECT_THAT(run.stderr_text, HasSubstr("key PEM file"));
}

TEST(Startup, PortInUseEndsWithStatus1) {
  // Separate folders leave the port as the only thing the two servers share, so neither the
  // database nor the log folder can cause the second one's failure.
  testsupport::TempDir first_dir, second_dir;
  auto first = TarnServer::Start(first_dir.path());
  ASSERT_TRUE(first.ok()) << first.message();
  testsupport::TarnExit second =
      testsupport::RunTarnToExit(second_dir.path(), {"127.0.0.1", std::to_string((*first)->port())});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_THAT(second.stderr_text, HasSubstr("address already in use"));
}

}  // namespace
