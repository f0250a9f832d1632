/*
 * Writes small credentials files, runs readcreds on them and compares the struct that comes back.
 * One table covers the rules for single lines, a second test covers paths that give no usable
 * settings, and a third captures the console to check what is logged. Two port values have to be
 * kept apart: 0 stands for a file that was read but set no valid port, -1 for a file that was
 * refused.
 */
#include "deploy/credentials.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteText;

struct CredsCase {
  const char* name;
  std::string text;
  std::string host;
  int port;
  std::string user;
  std::string password;
};

TEST(ReadcredsTest, AppliesTheLineRules) {
  // The prefix has 8 characters, so the whole line is exactly kMaxCredentialLine long and must
  // still be accepted. The next test puts kMaxCredentialLine characters after the same prefix, 8
  // too many, and expects a refusal.
  const std::string long_value(tarnftp::kMaxCredentialLine - 8, 'x');  // "FTPUser:" + value = the limit
  const CredsCase cases[] = {
      {"plain", "FTPHost:example.org\nFTPPort:22\nFTPUser:bob\nFTPPass:secret\n", "example.org", 22, "bob",
       "secret"},
      {"any order, tabs and blanks in front",
       "\tFTPPass:secret\n  FTPUser:bob\n\t\tFTPPort:2222\n\tFTPHost:h\n", "h", 2222, "bob", "secret"},
      {"word anywhere in the line", "remote FTPHost is:h\nmy FTPUser name:bob\n", "h", 0, "bob", ""},
      {"password cut at its colon", "FTPPass:pa:ss\n", "", 0, "", "pa"},
      {"later lines win", "FTPHost:first\nFTPHost:second\nFTPPort:1\nFTPPort:2\n", "second", 2, "", ""},
      {"missing settings stay empty", "FTPHost:h\nFTPUser:bob\n", "h", 0, "bob", ""},
      {"port that is not a decimal number", "FTPPort:22x\n", "", 0, "", ""},
      {"port with blanks is not a number", "FTPPort: 22\n", "", 0, "", ""},
      {"values are not trimmed", "FTPUser: bob \nFTPPass:\tsecret \n", "", 0, " bob ", "\tsecret "},
      {"a word without a colon sets nothing", "FTPHost:h\nFTPHost\n", "h", 0, "", ""},
      {"windows line ends", "FTPHost:h\r\nFTPPass:secret\r\n", "h", 0, "", "secret"},
      {"no line end at the end", "FTPPass:secret", "", 0, "", "secret"},
      {"line of exactly the limit", "FTPUser:" + long_value + "\nFTPHost:h\n", "h", 0, long_value, ""},
      {"empty file", "", "", 0, "", ""},
  };
  TempDir dir;
  for (const CredsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so each depends on WriteText replacing the text of the case
    // before.
    const std::string path = dir.File("creds.txt");
    WriteText(path, c.text);
    tarnftp::Ftpcredentials creds = tarnftp::readcreds(path);
    EXPECT_EQ(creds.host, c.host);
    EXPECT_EQ(creds.port, c.port);
    EXPECT_EQ(creds.user, c.user);
    EXPECT_EQ(creds.password, c.password);
  }
}

TEST(ReadcredsTest, UnreadableFilesGivePortMinusOne) {
  TempDir dir;
  const std::string too_long = dir.File("long.txt");
  // A valid host stands before the over-long line and valid settings after it. The empty host
  // expected below shows that one bad line discards what was already read.
  WriteText(too_long, "FTPHost:h\nFTPUser:" + std::string(tarnftp::kMaxCredentialLine, 'x') +
                          "\nFTPPort:22\nFTPPass:p\n");
  const std::string paths[] = {dir.File("missing.txt"), dir.path().string(), too_long};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    tarnftp::Ftpcredentials creds = tarnftp::readcreds(path);
    EXPECT_EQ(creds.port, -1);
    EXPECT_EQ(creds.host, "");
    EXPECT_EQ(creds.user, "");
    EXPECT_EQ(creds.password, "");
  }
}

TEST(ReadcredsTest, ConsoleNamesTheFileButNeverThePassword) {
  TempDir dir;
  const std::string path = dir.File("creds.txt");
  WriteText(path, "FTPHost:h\nFTPPass:TopSecret42\n");
  testing::internal::CaptureStdout();
  tarnftp::readcreds(path);
  tarnftp::readcreds(dir.File("missing.txt"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] INFO [readcreds tarnftp]"), std::string::npos);
  // The expected text has two blanks before the path and a line end before the closing bracket,
  // and is compared exactly.
  EXPECT_NE(out.find("] ERROR [readcreds tarnftp - ERROR: cannot read credentials file:  " +
                     dir.File("missing.txt") + "\n]"),
            std::string::npos);
  EXPECT_EQ(out.find("TopSecret42"), std::string::npos);
}

}  // namespace
