/*
 * Checks Deploycopy with real files in a temporary folder. A good copy has to return "1" and leave
 * the same bytes at the target, while a failed one has to return an error naming the file that
 * could not be opened and print that error to the console.
 */
#include "deploy/deploycopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace {

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

TEST(DeploycopyTest, CopiesBytesExactlyAndReplacesTheTarget) {
  TempDir dir;
  // The explicit length keeps the zero byte after "sealed". It counts the 14 characters written
  // plus the literal's own terminating zero, so the content has two zero bytes.
  const std::string bytes = std::string("sealed\0model\xff\x01", 15) + std::string(100000, 'z');
  WriteText(dir.File("models/m_jsongp"), bytes);
  // If the copy did not truncate the target, bytes after the first 100015 would remain and the
  // comparison would fail.
  WriteText(dir.File("deploy/m_jsongp"), std::string(300000, 'o'));  // longer old copy

  auto copied = algoutils::Deploycopy(dir.File("models/m_jsongp"), dir.File("deploy/m_jsongp"));
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_EQ(*copied, "1");
  EXPECT_EQ(ReadText(dir.File("deploy/m_jsongp")), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("deploy/m_jsongp").c_str(), &st), 0);
  // The mask removes the rw-r--r-- bits, so a stricter mode such as 0600 passes and any execute
  // bit, or write bit for group or others, fails.
  EXPECT_EQ(st.st_mode & 0777 & ~0644, 0u);
}

TEST(DeploycopyTest, ReportsTheFailingFile) {
  TempDir dir;
  WriteText(dir.File("models/m_jsongp"), "model");
  struct Case {
    const char* name;
    std::string src, dst, error, console;
  } cases[] = {
      {"source missing", dir.File("models/none"), dir.File("out"),
       "open " + dir.File("models/none") + ": no such file or directory", "] WARN [Deploycopy Algoutils - "},
      {"destination folder missing", dir.File("models/m_jsongp"), dir.File("deploy/m_jsongp"),
       "open " + dir.File("deploy/m_jsongp") + ": no such file or directory",
       "] ERROR [Deploycopy Algoutils - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    auto copied = algoutils::Deploycopy(c.src, c.dst);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.message(), c.error);
    EXPECT_NE(out.find(c.console + c.error + "]"), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("deploy")));  // the folder is never created
}

}  // namespace
