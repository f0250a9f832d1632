/*
 * Seals text into files and opens them again, checking the layout of nonce, ciphertext and tag as
 * well as what a failure looks like to the caller. DecryptFile answers content that does not
 * authenticate with an ok but empty result, whereas OpenSealedFile reports the same file as
 * kDataLoss; an absent file or an empty passphrase is an error from DecryptFile. The fixture gives
 * each test its own temporary folder, so the tests share no files and may run in any order.
 */
#include "modelfiles/sealed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/status_matchers.h"
#include "support/temp_dir.h"

namespace {

using modelfiles::DecryptFile;
using modelfiles::EncryptFile;
using modelfiles::kSealOverhead;
using testing::HasSubstr;

constexpr char kPassphrase[] = "tarn-test";

// Each pair of digits becomes one byte, so "0ba8" gives 0x0b and 0xa8; an odd last digit is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

class SealedTest : public testing::Test {
 protected:
  // Opens path, expecting no error.
  std::string Open(const std::string& path, const std::string& passphrase = kPassphrase) {
    core::Result<std::string> plain = DecryptFile(path, passphrase);
    EXPECT_TRUE(plain.ok()) << plain.message();
    // The marker keeps an error distinct from the empty plaintext that several tests expect.
    return plain.ok() ? *plain : "<error>";
  }
  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string path_ = dir_.File("sales_jsongp");
  std::string model_ = R"js({"Program":"(x1 + 2.5)","Features":["a","b"]})js";
};

// A round trip would still pass if sealing and opening changed their format together; this fixed
// file would not.
TEST_F(SealedTest, OpensAFileSealedElsewhere) {
  // Nonce 00..0b, then ciphertext and tag, made by an independent AES-GCM
  // implementation under the key text dd2ee0ed37a8d8eba37781bdbcc44f8d.
  testsupport::WriteText(path_,
                         FromHex("000102030405060708090a0ba87c08d8a1e4ce73ef0fa1500563822d236eb24270ef51"));
  EXPECT_EQ(Open(path_), "1,0.5,2");
}

TEST_F(SealedTest, RoundTripAddsNonceAndTagOnly) {
  // The empty text gives a file of kSealOverhead bytes alone, and the 100003-byte one starts with
  // zero bytes, so treating it as a C string would lose everything.
  for (const std::string& plaintext : {model_, std::string(), std::string(100000, '\x00') + "end"}) {
    ASSERT_TRUE(EncryptFile(path_, plaintext, kPassphrase).ok());
    const std::string blob = testsupport::ReadText(path_);
    EXPECT_EQ(blob.size(), plaintext.size() + kSealOverhead);
    // Searching for an empty string succeeds at position 0, so the check would fail for the empty
    // text.
    if (!plaintext.empty()) {
      EXPECT_EQ(blob.find(plaintext), std::string::npos);
    }
    EXPECT_EQ(Open(path_), plaintext);
  }
}

TEST_F(SealedTest, EverySealUsesAFreshNonce) {
  const std::string other = dir_.File("other");
  ASSERT_TRUE(EncryptFile(path_, model_, kPassphrase).ok());
  ASSERT_TRUE(EncryptFile(other, model_, kPassphrase).ok());
  const std::string a = testsupport::ReadText(path_);
  const std::string b = testsupport::ReadText(other);
  EXPECT_NE(a, b);
  // Text and passphrase are the same in both files, so the leading nonce bytes have to differ by
  // themselves.
  EXPECT_NE(a.substr(0, modelfiles::kNonceSize), b.substr(0, modelfiles::kNonceSize));
  EXPECT_EQ(Open(path_), model_);
  EXPECT_EQ(Open(other), model_);
}

TEST_F(SealedTest, WrongPassphraseGivesEmptyPlaintext) {
  ASSERT_TRUE(EncryptFile(path_, model_, kPassphrase).ok());
  // Open also expects an ok result here, so through DecryptFile a wrong passphrase looks just like
  // a sealed empty text.
  EXPECT_EQ(Open(path_, "tarn-tesT"), "");
  EXPECT_EQ(Open(path_, "a much longer passphrase than the other"), "");
}

TEST_F(SealedTest, DamagedOrTruncatedFileGivesEmptyPlaintext) {
  ASSERT_TRUE(EncryptFile(path_, model_, kPassphrase).ok());
  const std::string blob = testsupport::ReadText(path_);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Works on a copy, so each case has exactly one bit changed; the index must be below the blob's
  // size.
  auto flipped = [&blob](size_t at) {
    std::string damaged = blob;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    return damaged;
  };
  const Case cases[] = {
      {"nonce bit", flipped(3)},
      {"ciphertext bit", flipped(modelfiles::kNonceSize + 5)},
      {"tag bit", flipped(blob.size() - 1)},
      {"last byte cut", blob.substr(0, blob.size() - 1)},
      {"tag cut off", blob.substr(0, blob.size() - modelfiles::kTagSize)},
      {"byte appended", blob + "x"},
      {"nonce only", blob.substr(0, modelfiles::kNonceSize)},
      {"shorter than a nonce", blob.substr(0, 11)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    testsupport::WriteText(path_, c.bytes);
    EXPECT_EQ(Open(path_), "") << c.name;
    // Opened for what it is, the same file is damaged data, named as such.
    EXPECT_THAT(modelfiles::OpenSealedFile(path_, kPassphrase),
                testsupport::StatusIs(core::StatusCode::kDataLoss, ::testing::HasSubstr(path_)))
        << c.name;
  }
  // So is a file sealed with another passphrase; an intact one opens.
  ASSERT_TRUE(EncryptFile(path_, model_, kPassphrase).ok());
  EXPECT_THAT(modelfiles::OpenSealedFile(path_, "tarn-tesT"),
              testsupport::StatusIs(core::StatusCode::kDataLoss, ::testing::HasSubstr("fails authentication")));
  const core::Result<std::string> intact = modelfiles::OpenSealedFile(path_, kPassphrase);
  ASSERT_TRUE(intact.ok()) << intact.message();
  EXPECT_EQ(*intact, model_);
}

TEST_F(SealedTest, UnreadableFileIsPrintedAndReturned) {
  testing::internal::CaptureStdout();
  core::Result<std::string> plain = DecryptFile(dir_.File("absent_jsongp"), kPassphrase);
  // Capturing ends before the first ASSERT, which could otherwise leave the test with stdout still
  // redirected.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(plain.ok());
  EXPECT_THAT(plain.message(), HasSubstr("absent_jsongp: no such file or directory"));
  EXPECT_EQ(out, "ERROR: Cannot read file:  " + plain.message() + "\n");
}

TEST_F(SealedTest, NoPassphraseNeitherSealsNorOpens) {
  core::Status sealed = EncryptFile(path_, model_, "");
  EXPECT_FALSE(sealed.ok());
  EXPECT_THAT(sealed.message(), HasSubstr("MODELPASSPHRASE"));
  // The folder check also catches a temporary file left behind, not just path_ itself.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "nothing may be written unsealed";

  ASSERT_TRUE(EncryptFile(path_, model_, kPassphrase).ok());
  const std::string before = testsupport::ReadText(path_);
  // A refused seal must leave the earlier file byte for byte as it was.
  EXPECT_FALSE(EncryptFile(path_, "replacement", "").ok());
  EXPECT_EQ(testsupport::ReadText(path_), before);

  core::Result<std::string> opened = DecryptFile(path_, "");
  EXPECT_FALSE(opened.ok());
  EXPECT_THAT(opened.message(), HasSubstr("MODELPASSPHRASE"));
}

TEST_F(SealedTest, ResealingReplacesTheFileAndLeavesNoTemporaries) {
  ASSERT_TRUE(EncryptFile(path_, std::string(5000, 'a'), kPassphrase).ok());
  // Much shorter than the first text: writing over the old file without truncating it would leave
  // a tail that breaks authentication.
  ASSERT_TRUE(EncryptFile(path_, "short", kPassphrase).ok());
  EXPECT_EQ(Open(path_), "short");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "sales_jsongp");
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(SealedTest, FileThatCannotBeCreatedIsAnError) {
  EXPECT_FALSE(EncryptFile(dir_.File("no/such/folder/m_jsongp"), model_, kPassphrase).ok());
}

TEST_F(SealedTest, NewFileHonoursTheCreationMask) {
  // The mask belongs to the whole process, so it is put back before any ASSERT can return. With
  // 027 the usual 0666 becomes 0640, which also rules out a file left at a temporary's owner-only
  // 0600.
  const mode_t previous = ::umask(027);
  core::Status sealed = EncryptFile(path_, model_, kPassphrase);
  ::umask(previous);
  ASSERT_TRUE(sealed.ok());
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(PassphraseWarning, OnlyWhenMissing) {
  testing::internal::CaptureStdout();
  modelfiles::WarnIfNoPassphrase("secret-value");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Reading the captured text ended the first capture, so the second call needs its own.
  testing::internal::CaptureStdout();
  modelfiles::WarnIfNoPassphrase("");
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("] WARN [MODELPASSPHRASE is not set"));
}

}  // namespace
