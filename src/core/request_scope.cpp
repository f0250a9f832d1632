/*
 * Keeps the current request number per thread, and the counter and line setting per process.
 */
#include "core/request_scope.h"

#include <atomic>

namespace core::request {
namespace {

std::atomic<uint64_t> last_id{0};
thread_local uint64_t current_id = 0;
std::atomic<bool> named_in_lines{false};

}  // namespace

// Adding 1 keeps 0 free to mean no request; relaxed order suffices because only uniqueness
// matters.
uint64_t NextId() { return last_id.fetch_add(1, std::memory_order_relaxed) + 1; }

uint64_t CurrentId() { return current_id; }

void NameRequestsInLines(bool on) { named_in_lines.store(on, std::memory_order_relaxed); }

bool RequestsNamedInLines() { return named_in_lines.load(std::memory_order_relaxed); }

InRequest::InRequest(uint64_t id) : previous_(current_id) { current_id = id; }

InRequest::~InRequest() { current_id = previous_; }

}  // namespace core::request
