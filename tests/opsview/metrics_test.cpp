// The metrics page: counters by endpoint and status, cumulative latency
// buckets, and the process lines.
#include "opsview/metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::HasSubstr;

// The value of the one sample line that starts with name (labels included).
double Sample(const std::string& page, const std::string& name) {
  // The leading newline ties the name to the start of a line and the trailing space ends it, so
  // "process_threads" does not match inside "# TYPE process_threads gauge". A sample on the very
  // first line of the page would not be found.
  const std::string head = "\n" + name + " ";
  const size_t at = page.find(head);
  // A missing sample gives -1 and not 0, so that a count of zero and an absent line stay apart.
  if (at == std::string::npos) return -1;
  // stod stops at the first character that cannot belong to a number, so the rest of the page
  // after the value does no harm.
  return std::stod(page.substr(at + head.size()));
}

TEST(Metrics, SlotsNameTheEndpointsAndEverythingElseIsOther) {
  EXPECT_NE(opsview::EndpointSlot("vantapredict"), opsview::EndpointSlot("training"));
  EXPECT_EQ(opsview::EndpointSlot("no-such-endpoint"), opsview::EndpointSlot("other"));
}

// The counters outlive the test and nothing here resets them, so the exact totals hold only while
// no other test in this process counts requests for movetodeploy.
TEST(Metrics, CountsByStatusAndFillsCumulativeBuckets) {
  const int slot = opsview::EndpointSlot("movetodeploy");
  opsview::CountRequest(slot, 200, microseconds(300));          // <= 0.0005
  opsview::CountRequest(slot, 200, milliseconds(3));            // <= 0.005
  opsview::CountRequest(slot, 400, milliseconds(700));          // <= 1
  opsview::CountRequest(slot, 299, std::chrono::seconds(700));  // beyond every bound; an unknown status
  const std::string page = opsview::RenderMetrics();
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"movetodeploy\",code=\"200\"}"), 2);
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"movetodeploy\",code=\"400\"}"), 1);
  EXPECT_EQ(Sample(page, "tarn_requests_total{endpoint=\"movetodeploy\",code=\"other\"}"), 1);
  // Each bucket also holds all faster requests: 300 us is in 0.0005 and again in 0.001, 3 ms makes
  // two at 0.005, 700 ms makes three at 1, and the 700 s request appears only in +Inf, which
  // therefore equals the count of 4.
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"0.0005\"}"), 1);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"0.001\"}"), 1);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"0.005\"}"), 2);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"1\"}"), 3);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"600\"}"), 3);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_bucket{endpoint=\"movetodeploy\",le=\"+Inf\"}"), 4);
  EXPECT_EQ(Sample(page, "tarn_request_duration_seconds_count{endpoint=\"movetodeploy\"}"), 4);
  // 0.0003 + 0.003 + 0.7 + 700 seconds; the tolerance allows for rounding in the sum and in its
  // printed form.
  EXPECT_NEAR(Sample(page, "tarn_request_duration_seconds_sum{endpoint=\"movetodeploy\"}"), 700.7033, 1e-6);
  // Endpoints never asked show no samples.
  EXPECT_THAT(page, testing::Not(HasSubstr("endpoint=\"morayanomalypredicttarn\"")));
}

TEST(Metrics, EveryFamilyHasItsHelpAndTypeAndTheProcessIsMeasured) {
  const std::string page = opsview::RenderMetrics();
  for (const char* family : {"tarn_requests_total counter", "tarn_request_duration_seconds histogram",
                             "tarn_trainings_running gauge", "tarn_trainings_finished_total counter",
                             "tarn_models_stored gauge", "process_resident_memory_bytes gauge",
                             "process_virtual_memory_bytes gauge", "process_threads gauge"}) {
    EXPECT_THAT(page, HasSubstr(std::string("# TYPE ") + family)) << family;
  }
  EXPECT_GT(Sample(page, "process_resident_memory_bytes"), 0);
  EXPECT_GE(Sample(page, "process_threads"), 1);
  // Every line is a comment or "name{labels} value".
  const std::regex line_form(R"((# (HELP|TYPE) .*)|([a-z_]+(\{[^}]*\})? [0-9.e+-]+))");
  size_t start = 0;
  while (start < page.size()) {
    const size_t end = page.find('\n', start);
    // This has to be fatal: with npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos) << "page must end with a line end";
    // regex_match must cover the whole line, so an empty line or text after the value fails too.
    EXPECT_TRUE(std::regex_match(page.substr(start, end - start), line_form))
        << page.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
