// The request line, and the request number on the families' progress lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/request_scope.h"
#include "core/training_board.h"
#include "core/worker_pool.h"
#include "families/familyio/progress_line.h"
#include "opsview/request_log.h"

namespace {

// The duration is printed in seconds with six decimals: 1234567 microseconds become 1.234567s.
TEST(RequestLine, NamesIdEndpointKeyOutcomeAndDuration) {
  EXPECT_EQ(opsview::RequestLine(7, "training", "sales_json", 200, std::chrono::microseconds(1234567)),
            "request 7 training key=sales_json outcome=200 duration=1.234567s");
  // An empty key is written as "-", so the field is never blank and the line can still be split at
  // its spaces.
  EXPECT_EQ(opsview::RequestLine(8, "getalgokeys", "", 400, std::chrono::nanoseconds(0)),
            "request 8 getalgokeys key=- outcome=400 duration=0.000000s");
  // A key from outside cannot add words or brackets to the line.
  EXPECT_EQ(opsview::RequestLine(9, "vantapredict", "a b]\n[c", 200, std::chrono::nanoseconds(0)),
            "request 9 vantapredict key=a_b___c outcome=200 duration=0.000000s");
}

TEST(ProgressLine, CarriesTheRequestOnlyInsideOne) {
  // As the service starts with TARNREQUESTLOG=1.
  core::request::NameRequestsInLines(true);
  // Passed as both the start and the present time, which fixes the elapsed time at 0.0 s.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(familyio::ProgressText("ridge", 1, 2, start, start),
            "Progress ridge - 1 of 2 candidates done, 0.0 s into the training");
  // Lasts to the end of the test, so in the final check only the switch, and not a missing
  // request, removes the number.
  core::request::InRequest scope(42);
  EXPECT_EQ(familyio::ProgressText("ridge", 1, 2, start, start),
            "Progress ridge - 1 of 2 candidates done, 0.0 s into the training - request 42");
  // Without a line per request (the default) the line stays as it always was.
  core::request::NameRequestsInLines(false);
  EXPECT_EQ(familyio::ProgressText("ridge", 1, 2, start, start),
            "Progress ridge - 1 of 2 candidates done, 0.0 s into the training");
}

TEST(ProgressLine, WorkOnThePoolReportsForTheRequestThatHandedItIn) {
  const uint64_t id = core::request::NextId();
  // The training must be on the board before the first progress call, which is given no id and has
  // to find the training through the current request of its thread.
  core::trainings::Begin(id, "data.csv", "y");
  // Sized beforehand, so the threads write to separate elements and need no lock.
  std::vector<uint64_t> seen(16, 0);
  // Filled without a lock, which relies on the pool running finish for one index at a time.
  std::vector<int> reported;
  core::workers::SetThreadCount(4);
  {
    core::request::InRequest scope(id);
    const auto start = std::chrono::steady_clock::now();
    const std::thread::id caller = std::this_thread::get_id();
    // The pool's own threads are slow, so they finish last and let the
    // progress lines out themselves.
    const auto body = [&](size_t i) {
      if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen[i] = core::request::CurrentId();
    };
    const auto finish = [&](size_t i) {
      familyio::PrintProgress("ridge", static_cast<int>(i) + 1, 16, start);
      // Reads back what PrintProgress has just put on the board. Other trainings may be listed
      // too, so the id picks out this one.
      for (const auto& t : core::trainings::Running())
        if (t.request == id && !t.families.empty()) reported.push_back(t.families[0].done);
    };
    // body may run on any thread and in any order, while finish must follow the index order.
    ASSERT_TRUE(core::workers::ParallelFor(seen.size(), {}, body, finish).ok());
  }
  core::workers::SetThreadCount(0);
  // Index i reports i + 1, so the unbroken run from 1 to 16 shows both that order and that each
  // report reached the right training.
  EXPECT_EQ(reported, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  for (uint64_t s : seen) EXPECT_EQ(s, id);
  std::vector<core::trainings::RunningTraining> running = core::trainings::Running();
  auto mine = std::find_if(running.begin(), running.end(), [&](const auto& t) { return t.request == id; });
  ASSERT_NE(mine, running.end());
  EXPECT_EQ(mine->csvfile, "data.csv");
  ASSERT_EQ(mine->families.size(), 1u);
  EXPECT_EQ(mine->families[0].family, "ridge");
  EXPECT_EQ(mine->families[0].done, 16);
  EXPECT_EQ(mine->families[0].total, 16);
  // The count covers the whole process, so only its growth by one is checked.
  const uint64_t finished = core::trainings::FinishedCount();
  core::trainings::End(id);
  EXPECT_EQ(core::trainings::FinishedCount(), finished + 1);
  // The scope closed with its block above, and 0 stands for no current request.
  EXPECT_EQ(core::request::CurrentId(), 0u);
}

}  // namespace
