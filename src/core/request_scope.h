// The request a thread works for: the server gives every request a number and
// sets it on the request's thread; work handed to other threads carries it
// along (core/worker_pool.h), so lines written for one request, such as the
// families' progress lines, can name it.
#pragma once

#include <cstdint>

namespace core::request {

// The next request number of this process (1, 2, ...).
uint64_t NextId();

// The request this thread works for, 0 when none.
uint64_t CurrentId();

// Whether lines written for a request, such as the families' progress lines,
// name it: only when the service writes a line per request (an opt-in
// setting), so that by default those lines stay as they were. Off at start.
void NameRequestsInLines(bool on);
bool RequestsNamedInLines();

// While one lives, this thread works for request id; the previous one is back
// when it ends.
class InRequest {
 public:
  explicit InRequest(uint64_t id);
  ~InRequest();
  InRequest(const InRequest&) = delete;
  InRequest& operator=(const InRequest&) = delete;

 private:
  uint64_t previous_;
};

}  // namespace core::request
