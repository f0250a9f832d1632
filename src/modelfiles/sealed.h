// Sealed model files. A sealed file is one blob and nothing else:
//
//   offset 0       12 bytes  nonce, fresh random bytes for every write
//   offset 12      n bytes   AES-256-GCM ciphertext of the n plaintext bytes
//   offset 12 + n  16 bytes  GCM authentication tag (no associated data)
//
// The key is the 32-character lower-case hexadecimal MD5 digest of the
// passphrase, used as the 32 key bytes. The derivation is weak (unsalted, fast)
// but fixed: models sealed by earlier installations must keep opening with the
// same passphrase. The passphrase is MODELPASSPHRASE of tarn.env; it is never
// printed.
#pragma once

#include <cstddef>
#include <string>

#include "core/status.h"

namespace modelfiles {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
// A sealed file is exactly this much longer than its plaintext.
inline constexpr size_t kSealOverhead = kNonceSize + kTagSize;

// Seals data into filename, replacing any earlier file atomically (a crash
// leaves the old or the new model, never a torn one); a new file gets
// permissions 0666 less the file-creation mask. An empty passphrase refuses to
// seal and writes nothing.
core::Status EncryptFile(const std::string& filename, const std::string& data, const std::string& passphrase);

// Reads and opens filename. A file that cannot be read prints
// "ERROR: Cannot read file:  <error>" and returns that error. A blob too short
// to hold nonce and tag, or one that fails authentication (wrong passphrase,
// damaged file), is a DataLoss error naming the file. An empty passphrase is
// an error.
core::Result<std::string> OpenSealedFile(const std::string& filename, const std::string& passphrase);

// OpenSealedFile for the model readers whose texts rest on it: a DataLoss
// gives empty plaintext and no error, and the reader notices when the
// plaintext does not parse as its model (the texts it then prints and answers
// are those of a model that does not parse).
core::Result<std::string> DecryptFile(const std::string& filename, const std::string& passphrase);

// Prints a WARN line when the configured passphrase is empty, so a service
// started without MODELPASSPHRASE says at once why model files will fail.
void WarnIfNoPassphrase(const std::string& passphrase);

}  // namespace modelfiles
