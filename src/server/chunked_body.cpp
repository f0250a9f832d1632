/*
 * Decodes a chunked body by repeating three reads on the connection: a size line, that many bytes,
 * and the line end after them. Size 0 ends the loop, and the trailer lines are then dropped up to
 * an empty one.
 */
#include "server/chunked_body.h"

#include <charconv>

namespace server {
namespace {

constexpr size_t kMaxChunkLine = 4096;
constexpr int kMaxTrailerLines = 100;

ChunkedBody FromRead(Connection::Read read) {
  return read == Connection::Read::kTooLong ? ChunkedBody::kMalformed : ChunkedBody::kEnded;
}

}  // namespace

ChunkedBody ReadChunkedBody(Connection& connection, uint64_t cap, std::string& body) {
  std::string line;
  while (true) {
    Connection::Read read = connection.ReadLine(kMaxChunkLine, line);
    if (read != Connection::Read::kOk) return FromRead(read);
    // "size[;extension]" in hexadecimal.
    std::string size_text = line.substr(0, line.find(';'));
    while (!size_text.empty() && (size_text.back() == ' ' || size_text.back() == '\t')) size_text.pop_back();
    uint64_t size = 0;
    auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
    if (size_text.empty() || ec != std::errc() || end != size_text.data() + size_text.size())
      return ChunkedBody::kMalformed;
    if (size == 0) break;
    // Subtracting cannot wrap while body is within cap, whereas adding a huge size could. With cap
    // 10 and 8 bytes held, size 3 is refused before its data is read.
    if (size > cap - body.size()) return ChunkedBody::kTooLarge;
    read = connection.ReadExact(static_cast<size_t>(size), body);
    if (read != Connection::Read::kOk) return FromRead(read);
    // Length 0 lets nothing but the line end follow the data.
    read = connection.ReadLine(0, line);
    if (read != Connection::Read::kOk) return FromRead(read);
  }
  for (int i = 0; i < kMaxTrailerLines; ++i) {
    Connection::Read read = connection.ReadLine(kMaxChunkLine, line);
    if (read != Connection::Read::kOk) return FromRead(read);
    if (line.empty()) return ChunkedBody::kOk;
  }
  return ChunkedBody::kMalformed;
}

}  // namespace server
