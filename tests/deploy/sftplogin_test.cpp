// Remote deployment against a private sshd (root only) and the refusals that
// must happen before any connection (no root needed).
#include "deploy/sftplogin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "core/globals.h"
#include "deploy/sshd_fixture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadText;
using testsupport::ScopedCwd;
using testsupport::SshdFixture;
using testsupport::TempDir;
using testsupport::WriteText;

// Writes the credentials as name:value lines. Values go in as they are, so a password containing
// ":" or a line break is not read back whole, which the wrong-password test makes use of.
std::string Creds(const std::string& host, int port, const std::string& user, const std::string& password) {
  return "FTPHost:" + host + "\nFTPPort:" + std::to_string(port) + "\nFTPUser:" + user +
         "\nFTPPass:" + password + "\n";
}

// Sets SFTPKNOWNHOSTS for one test and restores it afterwards.
class KnownHostsSetting {
 public:
  // The old value is copied into saved_ before the body replaces the setting. Settings are shared
  // by the whole process, so without the restore a later test would run with this path.
  explicit KnownHostsSetting(std::string path) : saved_(core::globals::Settings().sftpknownhosts) {
    core::globals::Settings().sftpknownhosts = std::move(path);
  }
  ~KnownHostsSetting() { core::globals::Settings().sftpknownhosts = saved_; }

 private:
  std::string saved_;
};

// A loopback listener that never accepts: afterwards we can tell whether
// anybody tried to connect.
class Listener {
 public:
  // Binds to port 0, which lets the kernel choose a free port, then asks with getsockname which
  // one it was. Parallel runs therefore don't compete for a fixed number.
  Listener() {
    // Non-blocking, so that accept in SomebodyConnected returns at once when no connection is
    // waiting.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // The address holds the port in network byte order; the credentials need it as an ordinary
    // number.
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // The kernel completes connections into the backlog without an accept, so an attempt made
  // earlier is still found here. A call takes one connection off the queue, so asking again does
  // not report the same one twice.
  bool SomebodyConnected() const {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(SftploginRefusalTest, NoConnectionWithoutAReadableKnownHostsFile) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  Listener listener;
  // The credentials are readable and lead to a live port, so a refusal can't be due to them, and a
  // connection attempt would reach the listener.
  WriteText(dir.File("creds.txt"), Creds("127.0.0.1", listener.port(), "bob", "secret"));
  WriteText(dir.File("models/k_jsongp"), "model");
  struct Case {
    const char* name;
    std::string setting;
    std::string error_part;
  } cases[] = {
      {"setting missing", "", "SFTPKNOWNHOSTS is not set"},
      {"file missing", dir.File("no_known_hosts"), "no such file or directory"},
      {"settings file unreadable", "ERROR", "SFTPKNOWNHOSTS"},
      {"a folder", dir.path().string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so each case starts from the original setting.
    KnownHostsSetting setting(c.setting);
    auto sent = tarnftp::Sftplogin("k_json", "k_jsongp", 2, dir.path().string(), dir.File("creds.txt"), 0);
    ASSERT_FALSE(sent.ok());
    EXPECT_NE(sent.message().find(c.error_part), std::string::npos) << sent.message();
    EXPECT_NE(sent.message().find("remote deployment refused"), std::string::npos) << sent.message();
    // The error alone would not show when the refusal happened; an empty queue shows that it came
    // before connecting.
    EXPECT_FALSE(listener.SomebodyConnected());
  }
}

TEST(SftploginRefusalTest, UnreadableCredentialsAskToCheckThem) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  testing::internal::CaptureStdout();
  auto sent = tarnftp::Sftplogin("k_json", "k_jsongp", 3, "/remote", dir.File("missing.txt"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(sent.ok());
  // The caller gets a general text that does not name the missing file.
  EXPECT_EQ(sent.message(), "ERROR: Cannot make FTP connection. Check credentials.");
  EXPECT_NE(out.find("] ERROR [Sftplogin tarnftp cannot make FTP conenction]"), std::string::npos) << out;
}

// One sshd serves the whole suite, while the local folder, working directory and known hosts
// setting are made anew for each test. SetUp empties the remote folders, so tests don't see one
// another's files and can run in any order.
class SftploginTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The fixture is held by a plain static pointer and deleted in TearDownTestSuite, so sshd
    // stops at the end of the suite. A failed start leaves null and keeps its reason for SetUp to
    // report.
    sshd_ = SshdFixture::Start(error).release();
    if (sshd_ == nullptr) start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete sshd_;
    sshd_ = nullptr;
  }

  void SetUp() override {
    // Must come before the null check: without root the server may be missing, and the tests
    // should then be skipped, not fail.
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "needs root: creates a test user and runs sshd";
    ASSERT_NE(sshd_, nullptr) << start_error_;
    sshd_->ClearRemote();
    // Sftplogin is given no local folder, so the models folder is found through the working
    // directory.
    cwd_ = std::make_unique<ScopedCwd>(local_.path());
    // Lists the server's real host key, so a test that leaves this file alone gets past the host
    // check.
    WriteText(local_.File("known_hosts"), sshd_->known_hosts_line() + "\n");
    known_hosts_ = std::make_unique<KnownHostsSetting>(local_.File("known_hosts"));
    WriteText(local_.File("creds.txt"), Creds("127.0.0.1", sshd_->port(), sshd_->user(), sshd_->password()));
  }

  // Mode 2 delivers into the deploy folder, mode 3 into models; this must match where Sftplogin
  // puts the files.
  std::string Remote(int mode, const std::string& name) const {
    return sshd_->remote_root() + (mode == 2 ? "/deploy/" : "/models/") + name;
  }
  bool RemoteEmpty() const {
    return std::filesystem::is_empty(sshd_->remote_root() + "/deploy") &&
           std::filesystem::is_empty(sshd_->remote_root() + "/models");
  }
  // With sendinfo 0 the model is sent, with 1 the record, so a full deployment takes two calls.
  core::Result<std::string> Send(int mode, int sendinfo) {
    return tarnftp::Sftplogin("sales_json", "sales_jsongp", mode, sshd_->remote_root(),
                              local_.File("creds.txt"), sendinfo);
  }

  static SshdFixture* sshd_;
  static std::string start_error_;
  // Declared before cwd_ and known_hosts_, so it is destroyed after them, once neither refers to
  // the folder any more.
  TempDir local_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<KnownHostsSetting> known_hosts_;
};

SshdFixture* SftploginTest::sshd_ = nullptr;
std::string SftploginTest::start_error_;

TEST_F(SftploginTest, SendsModelAndRecordByteForByteIntoBothFolders) {
  // The length 8 is given explicitly because the literal starts with a zero byte, which would
  // otherwise end the string at once. With the filler the model has 200008 bytes.
  const std::string model =
      std::string("\x00\x01sealed", 8) + std::string(200000, '\xab');  // several SFTP writes
  const std::string record = "{\n \"Algokey\": \"sales_json\"\n}";
  WriteText(local_.File("models/sales_jsongp"), model);
  WriteText(local_.File("models/sales_json_.info"), record);
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    testing::internal::CaptureStdout();
    auto first = Send(mode, 0);
    auto second = Send(mode, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first.ok()) << first.message();
    ASSERT_TRUE(second.ok()) << second.message();
    // On success the result is the server's address as host:port, not a file name.
    EXPECT_EQ(*first, "127.0.0.1:" + std::to_string(sshd_->port()));
    EXPECT_EQ(ReadText(Remote(mode, "sales_jsongp")), model);
    EXPECT_EQ(ReadText(Remote(mode, "sales_json_.info")), record);
    EXPECT_NE(out.find("] INFO [storesftp tarnftp Atempting to Transfer " +
                       local_.File("models/sales_jsongp") + " To " + Remote(mode, "sales_jsongp") + "\n]"),
              std::string::npos)
        << out;
    // The logged size is that of the remote file, so 200008 here shows that the whole model
    // arrived.
    EXPECT_NE(out.find("] INFO [storesftp tarnftp Checking Remote File Details:  sales_jsongp " +
                       std::to_string(model.size()) + " -rw-r--r-- "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("] INFO [storesftp tarnftp - Checking Remote File Details:  sales_json_.info "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("] INFO [storesftp tarnftp Files successfully and securely transfered]"),
              std::string::npos);
    EXPECT_EQ(out.find(sshd_->password()), std::string::npos) << "password printed";
  }
}

// A model trained on raw rows travels with its preparation; one without a
// preparation sends none (and removes no remote one).
TEST_F(SftploginTest, SendsThePreparationBesideAPreparedModel) {
  WriteText(local_.File("models/sales_jsongp"), "sealed model");
  WriteText(local_.File("models/sales_jsongp_.prep"), "sealed preparation");
  auto sent = Send(3, 0);
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_EQ(ReadText(Remote(3, "sales_jsongp")), "sealed model");
  EXPECT_EQ(ReadText(Remote(3, "sales_jsongp_.prep")), "sealed preparation");

  std::filesystem::remove(local_.File("models/sales_jsongp_.prep"));
  // Goes to the other folder, which has held no preparation in this test, so finding none there
  // shows that none was sent.
  sent = Send(2, 0);
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_EQ(ReadText(Remote(2, "sales_jsongp")), "sealed model");
  EXPECT_FALSE(std::filesystem::exists(Remote(2, "sales_jsongp_.prep")));
}

TEST_F(SftploginTest, SendsThePendingRecordWhenTheRecordFileIsMissing) {
  WriteText(local_.File("models/sales_json_.infow"), "{\"pending\":1}");
  auto sent = Send(3, 1);
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_EQ(ReadText(Remote(3, "sales_json_.infow")), "{\"pending\":1}");
  EXPECT_FALSE(std::filesystem::exists(Remote(3, "sales_json_.info")));
}

TEST_F(SftploginTest, MissingLocalFilesAndRemoteFoldersAreErrors) {
  auto no_model = Send(2, 0);
  ASSERT_FALSE(no_model.ok());
  EXPECT_NE(no_model.message().find("no such file or directory"), std::string::npos) << no_model.message();
  // The message names the .infow file because it is the fallback, looked for after the .info file
  // was not found.
  auto no_record = Send(2, 1);
  ASSERT_FALSE(no_record.ok());
  EXPECT_NE(no_record.message().find("sales_json_.infow"), std::string::npos) << no_record.message();

  WriteText(local_.File("models/sales_jsongp"), "model");
  // The server is reachable and the login valid; what is missing is the remote folder, so the
  // error must come from the transfer itself.
  auto no_folder = tarnftp::Sftplogin("sales_json", "sales_jsongp", 2, sshd_->remote_root() + "/absent",
                                      local_.File("creds.txt"), 0);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_NE(no_folder.message().find("no such file"), std::string::npos) << no_folder.message();
  EXPECT_TRUE(RemoteEmpty());
}

TEST_F(SftploginTest, UnknownOrChangedHostKeyIsRefusedBeforeAnyFileIsSent) {
  WriteText(local_.File("models/sales_jsongp"), "model");
  // A line for this server's address with a different key, which stands for a changed host key.
  const std::string foreign = sshd_->ForeignKnownHostsLine();
  ASSERT_FALSE(foreign.empty());
  struct Case {
    const char* name;
    std::string known_hosts;
    std::string error_part;
  } cases[] = {
      {"empty known hosts file", "", "is not in"},
      {"only other hosts listed", "[127.0.0.1]:1 " + foreign.substr(foreign.find(' ') + 1) + "\n",
       "is not in"},
      {"host listed with another key", foreign + "\n", "does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting keeps pointing to the same path, so the new content takes effect only if the
    // file is read on each login.
    WriteText(local_.File("known_hosts"), c.known_hosts);
    testing::internal::CaptureStdout();
    auto sent = Send(2, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(sent.ok());
    EXPECT_NE(sent.message().find(c.error_part), std::string::npos) << sent.message();
    EXPECT_NE(out.find("] ERROR [Sftplogin tarnftp - " + sent.message() + "]"), std::string::npos) << out;
    EXPECT_TRUE(RemoteEmpty());
  }
  // The check never adds the key: the file stays as it was.
  EXPECT_EQ(ReadText(local_.File("known_hosts")), foreign + "\n");
}

TEST_F(SftploginTest, WrongPasswordsFailWithoutSending) {
  WriteText(local_.File("models/sales_jsongp"), "model");
  const std::string& password = sshd_->password();
  // The first attempt is the right password with one character too many. The second has a ":"
  // after five characters, so just those five would be used to log in.
  const std::string wrong[] = {
      password + "x",
      // A ":" cuts the password in the credentials file, so the login fails.
      password.substr(0, 5) + ":" + password.substr(5),
  };
  for (const std::string& attempt : wrong) {
    WriteText(local_.File("creds.txt"), Creds("127.0.0.1", sshd_->port(), sshd_->user(), attempt));
    testing::internal::CaptureStdout();
    auto sent = Send(3, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(sent.ok());
    EXPECT_NE(sent.message().find("password login of user " + sshd_->user()), std::string::npos)
        << sent.message();
    EXPECT_EQ(out.find(attempt), std::string::npos) << "password printed";
    // The first five characters are also what remains of the password cut at ":", so this covers
    // the whole attempt and the shortened one.
    EXPECT_EQ(sent.message().find(attempt.substr(0, 5)), std::string::npos) << "password in error text";
    EXPECT_TRUE(RemoteEmpty());
  }
}

}  // namespace
