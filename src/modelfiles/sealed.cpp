/*
 * Encrypts model bytes with AES-256-GCM into a blob of nonce, ciphertext and tag, and gives the
 * plaintext back only once the tag has been verified. Both directions refuse an empty passphrase,
 * derive the key into a holder that wipes it on scope exit, and hand it to Seal or Open. Sealing
 * ends in an atomic file write, and opening starts with a read of limited size. DecryptFile sits
 * on top of OpenSealedFile and turns its DataLoss errors into empty plaintext.
 */
#include "modelfiles/sealed.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "core/console.h"
#include "core/files.h"

namespace modelfiles {
namespace {

constexpr char kNoPassphrase[] = "MODELPASSPHRASE is not set in tarn.env";

using Key = std::array<unsigned char, 32>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
  Key bytes{};
  // OPENSSL_cleanse is used because a compiler may drop an ordinary memset on an object that is
  // about to disappear.
  ~KeyHolder() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Lets unique_ptr release the context on each return path of Seal and Open, including the early
// error returns.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Writes each of the 16 digest bytes as two hex characters, high half first, which fills the 32
// key bytes exactly: a digest byte 0xa3 at i = 1 gives key[2] = 'a' and key[3] = '3'.
core::Status DeriveKey(const std::string& passphrase, Key* key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(passphrase.data(), passphrase.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16) {
    return core::Error("model key: MD5 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    (*key)[2 * i] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
    (*key)[2 * i + 1] = static_cast<unsigned char>(kHex[digest[i] & 0x0f]);
  }
  // The key can be computed from the digest alone, so this stack copy is wiped as well.
  OPENSSL_cleanse(digest, sizeof digest);
  return core::Status::Ok();
}

// Runs the cipher over size bytes in pieces the int-sized interface accepts.
bool CipherUpdate(EVP_CIPHER_CTX* ctx, bool encrypt, const unsigned char* in, size_t size,
                  unsigned char* out) {
  while (size > 0) {
    // OpenSSL takes lengths as int. An input of 3,000,000,000 bytes runs as two pieces of
    // 1,073,741,823 bytes and a last one of 852,516,354.
    const int piece = static_cast<int>(std::min<size_t>(size, INT_MAX / 2));
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, piece)
                           : EVP_DecryptUpdate(ctx, out, &written, in, piece);
    // GCM encrypts like a stream cipher, so each update must write exactly as many bytes as it
    // read. The callers size their buffers by this, and the out pointer advances by it.
    if (ok != 1 || written != piece) return false;
    in += piece;
    out += piece;
    size -= static_cast<size_t>(piece);
  }
  return true;
}

core::Result<std::string> Seal(const Key& key, const std::string& plaintext) {
  // The whole blob is allocated up front and filled in place. For 100 plaintext bytes it is 128
  // long: nonce in 0 to 11, ciphertext in 12 to 111, tag in 112 to 127.
  std::string blob(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(blob.data());
  // A nonce repeated under the same key breaks GCM, so sealing stops here rather than go on with
  // the zero bytes the blob was filled with.
  if (RAND_bytes(bytes, static_cast<int>(kNonceSize)) != 1)
    return core::Error("seal: no random bytes for the nonce");

  CipherContext ctx(EVP_CIPHER_CTX_new());
  int final_length = 0;
  // The order matters: the cipher is chosen first, then the nonce length, then key and nonce are
  // set, and the tag can be fetched only after the final call. That call adds no bytes in GCM, so
  // the tag follows the ciphertext directly.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes) != 1 ||
      !CipherUpdate(ctx.get(), true, reinterpret_cast<const unsigned char*>(plaintext.data()),
                    plaintext.size(), bytes + kNonceSize) ||
      EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceSize + plaintext.size(), &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          bytes + kNonceSize + plaintext.size()) != 1) {
    return core::Error("seal: AES-GCM encryption failed");
  }
  return blob;
}

// A blob too short to hold nonce and tag, or one that fails authentication, is DataLoss.
core::Result<std::string> Open(const Key& key, const std::string& blob) {
  // Without this check the subtraction below would wrap around to a huge size. A blob of exactly
  // 28 bytes passes and stands for empty plaintext.
  if (blob.size() < kSealOverhead) {
    return core::DataLossError("sealed file: too short to hold a nonce and a tag");
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  const size_t size = blob.size() - kSealOverhead;
  std::string plaintext(size, '\0');
  unsigned char tag[kTagSize];
  std::copy(bytes + kNonceSize + size, bytes + blob.size(), tag);

  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes) != 1) {
    // A plain error and not DataLoss, because the cipher setup failed and nothing is known about
    // the blob itself.
    return core::Error("open sealed file: AES-GCM is not available");
  }
  int final_length = 0;
  // Decryption fills plaintext before anything is verified. The expected tag has to be set before
  // the final call, which does the comparison, so plaintext counts only when the whole chain
  // succeeds.
  const bool authentic =
      CipherUpdate(ctx.get(), false, bytes + kNonceSize, size,
                   reinterpret_cast<unsigned char*>(plaintext.data())) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + size,
                          &final_length) == 1;
  if (!authentic) {
    // Never hand out bytes that did not authenticate.
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return core::DataLossError("sealed file: fails authentication (damaged, or sealed with another passphrase)");
  }
  return plaintext;
}

}  // namespace

core::Status EncryptFile(const std::string& filename, const std::string& data,
                         const std::string& passphrase) {
  if (passphrase.empty()) return core::Error(std::string(kNoPassphrase) + ": cannot seal " + filename);
  KeyHolder key;
  RETURN_IF_ERROR(DeriveKey(passphrase, &key.bytes));
  ASSIGN_OR_RETURN(std::string blob, Seal(key.bytes, data));
  return core::WriteFileAtomic(filename, blob, 0666);
}

core::Result<std::string> OpenSealedFile(const std::string& filename, const std::string& passphrase) {
  if (passphrase.empty()) return core::Error(std::string(kNoPassphrase) + ": cannot open " + filename);
  core::Result<std::string> blob = core::ReadFileAtMost(filename, core::kMaxDataFileBytes);
  if (!blob.ok()) {
    console::PrintLine("ERROR: Cannot read file:  " + blob.message());
    return blob.status();
  }
  KeyHolder key;
  RETURN_IF_ERROR(DeriveKey(passphrase, &key.bytes));
  core::Result<std::string> opened = Open(key.bytes, *blob);
  if (!opened.ok()) return opened.status().WithContext(filename);
  return opened;
}

core::Result<std::string> DecryptFile(const std::string& filename, const std::string& passphrase) {
  core::Result<std::string> opened = OpenSealedFile(filename, passphrase);
  // Only DataLoss becomes empty plaintext; errors with another code still reach the caller. This
  // rests on the context added in OpenSealedFile leaving the code as it was.
  if (opened.status().code() == core::StatusCode::kDataLoss) return std::string();
  return opened;
}

void WarnIfNoPassphrase(const std::string& passphrase) {
  if (passphrase.empty()) {
    console::Warn(std::string(kNoPassphrase) + " - model files can be neither sealed nor opened until it is");
  }
}

}  // namespace modelfiles
