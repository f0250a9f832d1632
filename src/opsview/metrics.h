// The request counters and latency histograms behind /metrics, and the page
// itself in the Prometheus text format (version 0.0.4).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace opsview {

// The slot of an endpoint name among the counted ones; names not known share
// the slot "other".
int EndpointSlot(std::string_view endpoint);

// Counts one answered request: its endpoint slot, HTTP status and how long it
// took. Lock-free; safe from every request thread.
void CountRequest(int slot, int status, std::chrono::nanoseconds took);

// The whole metrics page: requests per endpoint and status, latency
// histograms, trainings running and finished, models stored, and the
// process's memory and threads.
std::string RenderMetrics();

}  // namespace opsview
