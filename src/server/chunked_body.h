// Reading a request body sent in the chunked transfer coding, bounded.
#pragma once

#include <cstdint>
#include <string>

#include "server/connection.h"

namespace server {

enum class ChunkedBody {
  kOk,
  kTooLarge,   // the decoded body would exceed the cap; reading stopped there
  kMalformed,  // a chunk size or chunk end that is not in the coding's form
  kEnded,      // the connection ended or timed out
};

// Decodes the chunks that follow the head into body (at most cap bytes) and
// skips the trailer section.
ChunkedBody ReadChunkedBody(Connection& connection, uint64_t cap, std::string& body);

}  // namespace server
