/*
 * Calls Runmovetodeploy with a key, a mode, a credentials file and a remote root, and checks both
 * the text answer and the files left behind. The fixture enters a temporary folder holding one
 * trained model, because the code under test uses relative paths such as ./models and ./deploy.
 * Mode 1 copies locally, modes 2 and 3 send over SFTP, and the other modes tried here give an
 * empty answer for a known key. Tests with refused keys also compare folder snapshots, to show
 * that nothing was changed.
 */
#include "deploy/movetodeploy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console.h"
#include "core/busy_reset.h"
#include "core/globals.h"
#include "db/tarndb.h"
#include "deploy/sshd_fixture.h"
#include "support/folder_snapshot.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScopedCwd;
using testsupport::TempDir;
using testsupport::WriteText;

// 1 + 6 + 1 + 5 = 13 bytes. Without the length the string would stop at the zero byte, and a copy
// cut off there would go unnoticed.
const std::string kModelBytes = std::string("\x07sealed\x00model", 13);
const std::string kRecordBytes = "{\n \"Algokey\": \"sales_json\",\n \"Algo\": \"sales_jsongp\"\n}";

// A working folder holding a trained model "sales_json" / "sales_jsongp":
// its record in tarn.db, the model file and the record file in ./models.
class MovetodeployTest : public testing::Test {
 protected:
  void SetUp() override {
    // The busy flag is global and still set after a run, so it is cleared here to keep one test
    // from affecting the next.
    core::globals::ClearBusyForTest();
    // This has to come before Opendb: "tarn.db" is a relative name and would otherwise land in the
    // folder the tests were started from.
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    WriteText(dir_.File("models/sales_jsongp"), kModelBytes);
    WriteText(dir_.File("models/sales_json_.info"), kRecordBytes);
    auto stored =
        tarndb::Opendb("tarn.db", "sales_json", tarndb::kStoreRecord,
                       R"({"Algokey":"sales_json","Algo":"sales_jsongp","DependentVariable":"y",)"
                       R"("Forecastaccuracy":0.9,"Filename":"sales.csv","Fieldnames":"a,b",)"
                       R"("TestResultsFile":"x","Deployed":0,"DeployedTo":"./models","Created":"today"})");
    ASSERT_TRUE(stored.ok()) << stored.message();
  }

  static std::string Run(const std::string& key, int mode, const std::string& creds = "",
                         const std::string& root = "") {
    return deploy::Runmovetodeploy({key, mode, creds, root});
  }

  // Declared before cwd_, so it is destroyed after it, and the working folder is given up while
  // the temporary folder still exists.
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(MovetodeployTest, ModeOneCopiesModelAndRecordIntoDeploy) {
  fs::create_directory(dir_.File("deploy"));
  EXPECT_EQ(Run("sales_json", 1), "{Deploy:1}");
  EXPECT_EQ(ReadText(dir_.File("deploy/sales_jsongp")), kModelBytes);
  EXPECT_EQ(ReadText(dir_.File("deploy/sales_json_.info")), kRecordBytes);
  EXPECT_TRUE(core::globals::IsBusy());
}

TEST_F(MovetodeployTest, SuccessLineFollowsTheDebugSwitchErrorsAlwaysPrint) {
  const std::string success = "] INFO [movetodeploy - File successfully copied]";
  const std::string failure =
      "] ERROR [movetodeploy - open ./deploy/sales_jsongp: no such file or directory]";
  for (const char* debug : {"1", "0"}) {
    SCOPED_TRACE(debug);
    console::SetDebugSetting(debug);
    // Without the deploy folder the first run fails, and once it is created the second succeeds,
    // so one capture holds the output of both outcomes.
    fs::remove_all(dir_.File("deploy"));
    testing::internal::CaptureStdout();
    Run("sales_json", 1);
    fs::create_directory(dir_.File("deploy"));
    Run("sales_json", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(failure), std::string::npos) << out;
    // With "1" both sides must be true, with "0" both false. The failure line checked above has to
    // appear in either round.
    EXPECT_EQ(out.find(success) != std::string::npos, std::string(debug) != "0") << out;
  }
  // The setting outlives this test, so the "0" of the last round must not stay in force for later
  // ones.
  console::SetDebugSetting("");
}

TEST_F(MovetodeployTest, ModeOneAnswersTheBareCopyError) {
  // Copy errors come back as plain text, without the {Error:...} wrapping that an unknown key or a
  // failed remote login gets.
  EXPECT_EQ(Run("sales_json", 1), "open ./deploy/sales_jsongp: no such file or directory");
  EXPECT_FALSE(fs::exists(dir_.File("deploy")));

  // The model copy works but the record file is missing.
  fs::create_directory(dir_.File("deploy"));
  // The model file can now be copied, so the error must come from the second copy and name its
  // source in ./models.
  fs::remove(dir_.File("models/sales_json_.info"));
  EXPECT_EQ(Run("sales_json", 1), "open ./models/sales_json_.info: no such file or directory");
}

TEST_F(MovetodeployTest, PendingRecordIsPromotedBeforeCopying) {
  fs::create_directory(dir_.File("deploy"));
  // The set-up already wrote a .info file, so this covers a pending record replacing an older one.
  // The new text must then show up both in ./models and in the deployed copy.
  WriteText(dir_.File("models/sales_json_.infow"), "{\"pending\":true}");
  EXPECT_EQ(Run("sales_json", 1), "{Deploy:1}");
  EXPECT_FALSE(fs::exists(dir_.File("models/sales_json_.infow")));
  EXPECT_EQ(ReadText(dir_.File("models/sales_json_.info")), "{\"pending\":true}");
  EXPECT_EQ(ReadText(dir_.File("deploy/sales_json_.info")), "{\"pending\":true}");
}

TEST_F(MovetodeployTest, OtherModesAnswerEmpty) {
  fs::create_directory(dir_.File("deploy"));
  for (int mode : {0, 4, 5, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Run("sales_json", mode), "");
  }
  EXPECT_TRUE(fs::is_empty(dir_.File("deploy")));
}

TEST_F(MovetodeployTest, RemoteModesWithUnreadableCredentialsAskToCheckThem) {
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    // The doubled word is expected: the message from Sftplogin itself starts with "ERROR:" and is
    // put inside {Error:...} unchanged.
    EXPECT_EQ(Run("sales_json", mode, dir_.File("missing_creds.txt"), "/remote"),
              "{Error:ERROR: Cannot make FTP connection. Check credentials.}");
  }
}

TEST_F(MovetodeployTest, KeyWithoutRecordIsNotFoundAndCopiesNothing) {
  fs::create_directory(dir_.File("deploy"));
  // Files of an untrained key lie around, but the database has no record of it.
  WriteText(dir_.File("models/other_jsongp"), "model");
  WriteText(dir_.File("models/other_json_.info"), "{}");
  // Taken after the stray files are written, so any later difference was caused by the runs
  // themselves.
  const auto before = testsupport::FolderSnapshot(dir_.path());
  // Mode 5 gives an empty answer for a known key, so getting "Key not found" here shows that the
  // key is looked up before the mode is considered.
  for (int mode : {1, 2, 3, 5}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Run("other_json", mode, dir_.File("missing_creds.txt")), "{Error:Key not found}");
  }
  EXPECT_TRUE(fs::is_empty(dir_.File("deploy")));
  EXPECT_EQ(testsupport::FolderSnapshot(dir_.path()), before);
}

TEST_F(MovetodeployTest, KeysThatLeaveTheModelsFolderAreUnknown) {
  fs::create_directory(dir_.File("deploy"));
  // The set-up created the database. With it removed, a run that opened it for one of these keys
  // could be noticed by the file coming back.
  fs::remove(dir_.File("tarn.db"));
  // A pending record outside the models folder that a traversing key would promote.
  WriteText(dir_.File("x_json_.infow"), "outside");
  const auto before = testsupport::FolderSnapshot(dir_.path());
  // The first key would turn ./models/../x_json_.infow into the file planted above. The others
  // cover a bare parent folder, both kinds of slash, an absolute path and the empty key.
  const std::string keys[] = {"../x_json", "..", "a/b", "a\\b", "/etc/passwd", ""};
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Run(key, 1), "{Error:Key not found}");
  }
  EXPECT_EQ(ReadText(dir_.File("x_json_.infow")), "outside");
  EXPECT_FALSE(fs::exists(dir_.File("x_json_.info")));
  EXPECT_FALSE(fs::exists(dir_.File("tarn.db")));  // not even the database was touched
  EXPECT_TRUE(fs::is_empty(dir_.File("deploy")));
  EXPECT_EQ(testsupport::FolderSnapshot(dir_.path()), before);
}

TEST_F(MovetodeployTest, RemoteModesSendModelAndRecord) {
  if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "needs root: creates a test user and runs sshd";
  std::string error;
  auto sshd = testsupport::SshdFixture::Start(error);
  ASSERT_NE(sshd, nullptr) << error;
  WriteText(dir_.File("known_hosts"), sshd->known_hosts_line() + "\n");
  // The settings are shared by the whole process, so the old value is kept and put back in the
  // last line of the test.
  const std::string saved = core::globals::Settings().sftpknownhosts;
  core::globals::Settings().sftpknownhosts = dir_.File("known_hosts");
  WriteText(dir_.File("creds.txt"), "FTPHost:127.0.0.1\nFTPPort:" + std::to_string(sshd->port()) +
                                        "\nFTPUser:" + sshd->user() + "\nFTPPass:" + sshd->password() + "\n");
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    // Mode 2 stores under /deploy/ and mode 3 under /models/ of the remote root.
    const std::string folder = sshd->remote_root() + (mode == 2 ? "/deploy/" : "/models/");
    EXPECT_EQ(Run("sales_json", mode, dir_.File("creds.txt"), sshd->remote_root()),
              "{Deploy:" + std::to_string(mode) + "}");
    EXPECT_EQ(ReadText(folder + "sales_jsongp"), kModelBytes);
    EXPECT_EQ(ReadText(folder + "sales_json_.info"), kRecordBytes);
  }
  // A wrong password is answered as an error, never as success.
  WriteText(dir_.File("creds.txt"), "FTPHost:127.0.0.1\nFTPPort:" + std::to_string(sshd->port()) +
                                        "\nFTPUser:" + sshd->user() + "\nFTPPass:wrong\n");
  const std::string answer = Run("sales_json", 2, dir_.File("creds.txt"), sshd->remote_root());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is left open.
  EXPECT_EQ(answer.rfind("{Error:ssh: password login", 0), 0u) << answer;
  core::globals::Settings().sftpknownhosts = saved;
}

}  // namespace
