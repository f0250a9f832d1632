/*
 * Draws bytes from OpenSSL's random generator and turns them into record keys, one letter per
 * byte.
 */
#include "stream/random_ids.h"

#include <openssl/err.h>
#include <openssl/rand.h>

namespace streamutils {
namespace {
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-";
constexpr size_t kAlphabetSize = sizeof kAlphabet - 1;
static_assert(kAlphabetSize == 63);
}  // namespace

core::Result<std::string> GenerateRandomBytes(int n) {
  // Also keeps a negative n from becoming a huge size below.
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1) {
    unsigned long code = ERR_get_error();
    char text[256] = "random source failed";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    // Empties this thread's OpenSSL error queue, so a later call does not find this failure there.
    ERR_clear_error();
    return core::Error(text);
  }
  return bytes;
}

std::string GenerateRandomStringConsumer(int n) {
  auto bytes = GenerateRandomBytes(n);
  if (!bytes.ok()) return "";
  std::string id = "ZEV-";
  // Byte 200 gives 200 % 63 = 11, the letter B.
  for (unsigned char b : *bytes) id += kAlphabet[b % kAlphabetSize];
  return id;
}

}  // namespace streamutils
