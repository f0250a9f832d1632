// Random message keys for Kafka records.
#pragma once

#include <string>

#include "core/status.h"

namespace streamutils {

// n bytes from the system's cryptographic random source.
core::Result<std::string> GenerateRandomBytes(int n);

// "ZEV-" followed by n characters of
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-" (each the
// alphabet letter at a random byte modulo 63); empty text when the random
// source fails. A negative n counts as 0. The ids are keys, not secrets.
std::string GenerateRandomStringConsumer(int n);

}  // namespace streamutils
