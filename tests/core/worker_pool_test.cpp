/*
 * Exercises the worker pool through ParallelFor and RunWide, and the random draws a thread can
 * take from its own generator. ParallelFor takes a count and three callbacks, prepare, body and
 * finish, where {} leaves one out; the tests check their order, the error of a throwing body and
 * nesting. RunWide hands its callback a function that tells how many threads it has at that
 * moment, and the tests bound that number by the pool's size. The thread count outlives a test, so
 * the pool tests set it first and the fixture resets it.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/random_thread.h"

namespace {

// Restores the machine-sized pool after a test that sized it.
class WorkerPool : public testing::Test {
 protected:
  void TearDown() override { core::workers::SetThreadCount(0); }
};

TEST_F(WorkerPool, LinesAndFinishStepsComeInIndexOrderOnAnyNumberOfThreads) {
  constexpr size_t kCount = 12;
  for (unsigned threads : {1u, 2u, 4u}) {
    core::workers::SetThreadCount(threads);
    EXPECT_EQ(core::workers::ThreadCount(), threads);
    std::vector<size_t> prepared, finished;
    // Each sum is 0 or more, so a -1 still in place means that the body has not run.
    std::vector<double> results(kCount, -1);
    std::string console;
    {
      console::HoldLines hold(&console);
      const core::Status ran = core::workers::ParallelFor(
          kCount,
          [&](size_t i) {
            // No lock guards this vector or finished, so the pool must not run two prepare steps
            // or two finish steps at once.
            prepared.push_back(i);
            console::PrintLine("prepare " + std::to_string(i));
          },
          [&](size_t i) {
            // Uneven work: low indexes take longest.
            double sum = 0;
            // Index 0 adds 2,400,000 terms and index 11 only 200,000, so on several threads later
            // bodies tend to end first and the order has to come from the pool.
            for (size_t k = 0; k < (kCount - i) * 200000; ++k) sum += static_cast<double>(k % 7);
            results[i] = sum;
            console::PrintLine("body " + std::to_string(i));
          },
          [&](size_t i) {
            // Every body up to i is done when its finish step runs.
            for (size_t k = 0; k <= i; ++k) EXPECT_GE(results[k], 0) << k;
            finished.push_back(i);
            console::PrintLine("finish " + std::to_string(i));
          });
      ASSERT_TRUE(ran.ok()) << ran.message();
    }
    // The lines of prepare(i) are held with those of body(i).
    std::string ordered;
    for (size_t i = 0; i < kCount; ++i) {
      ordered += "prepare " + std::to_string(i) + "\nbody " + std::to_string(i) + "\nfinish " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(console, ordered) << threads << " threads";
    std::vector<size_t> in_order(kCount);
    for (size_t i = 0; i < kCount; ++i) in_order[i] = i;
    EXPECT_EQ(prepared, in_order);
    EXPECT_EQ(finished, in_order);
  }
}

// Bodies 2 and 4 both throw; the status carries the text of the lower index after "worker failed:
// ", whichever was thrown first. Finish steps stop before the first failed index, so just 0 and 1
// finish, yet all six bodies are expected to run.
TEST_F(WorkerPool, AnEscapingExceptionBecomesTheLowestIndexsErrorAndStopsTheFinishSteps) {
  core::workers::SetThreadCount(2);
  std::vector<size_t> finished;
  std::vector<bool> ran(6, false);
  const core::Status status = core::workers::ParallelFor(
      6, {},
      [&](size_t i) {
        ran[i] = true;
        if (i == 2) throw std::runtime_error("two");
        if (i == 4) throw std::runtime_error("four");
      },
      [&](size_t i) { finished.push_back(i); });
  EXPECT_EQ(status.message(), "worker failed: two");
  EXPECT_EQ(finished, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(ran, std::vector<bool>(6, true));
}

TEST_F(WorkerPool, WideWorkAloneComesToHoldTheWholePool) {
  core::workers::SetThreadCount(4);
  // Asking for 0 threads gives one, the same as asking for 1.
  for (const unsigned wanted : {0u, 1u}) {
    unsigned seen = 0;
    core::workers::RunWide(wanted, [&](const std::function<unsigned()>& threads_now) { seen = threads_now(); });
    EXPECT_EQ(seen, 1u) << "wanted " << wanted;
  }
  // The held threads come as the pool's threads start: work waits for them
  // (a fault shows as the wait running out, not as a measured time).
  const auto wait_for = [](const std::function<unsigned()>& threads_now, unsigned count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (threads_now() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    return threads_now();
  };
  unsigned outside = 0, inside = 0, capped = 0;
  core::workers::RunWide(4, [&](const std::function<unsigned()>& threads_now) { outside = wait_for(threads_now, 4); });
  ASSERT_TRUE(core::workers::ParallelFor(
                  1, {},
                  [&](size_t) {
                    core::workers::RunWide(4, [&](const std::function<unsigned()>& threads_now) {
                      inside = wait_for(threads_now, 4);
                    });
                  },
                  {})
                  .ok());
  core::workers::RunWide(9, [&](const std::function<unsigned()>& threads_now) {
    wait_for(threads_now, 4);
    for (int i = 0; i < 10000; ++i) std::this_thread::yield();  // room for a fifth to come
    capped = threads_now();
  });
  EXPECT_EQ(outside, 4u);
  EXPECT_EQ(inside, 4u);
  EXPECT_EQ(capped, 4u);  // never more than the pool
}

TEST_F(WorkerPool, WideWorkSideBySideNeverRunsMoreThreadsThanThePool) {
  constexpr unsigned kPool = 4;
  core::workers::SetThreadCount(kPool);
  std::atomic<unsigned> running{0}, most{0};
  std::atomic<unsigned> widest{0};
  const auto body = [&](size_t) {
    core::workers::RunWide(kPool, [&](const std::function<unsigned()>& threads_now) {
      for (int step = 0; step < 200; ++step) {
        const unsigned now = threads_now();
        // fetch_add returns the value before the addition, so now is added again to get the total
        // that includes this body: 1 running and 2 more gives 3.
        const unsigned total = running.fetch_add(now) + now;
        unsigned seen = most.load();
        // A failed exchange loads the current maximum into seen, so the loop ends once most is at
        // least total, whichever thread stored it.
        while (total > seen && !most.compare_exchange_weak(seen, total)) {
        }
        seen = widest.load();
        while (now > seen && !widest.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Takes off the same number that was added; a fresh threads_now() could differ and leave
        // running wrong.
        running.fetch_sub(now);
      }
    });
  };
  // Several trainings at once, each with several wide bodies.
  std::vector<std::thread> trainings;
  for (int t = 0; t < 3; ++t) {
    trainings.emplace_back([&] { ASSERT_TRUE(core::workers::ParallelFor(6, {}, body, {}).ok()); });
  }
  for (auto& t : trainings) t.join();
  EXPECT_LE(most.load(), kPool);
  EXPECT_GE(most.load(), 1u);
  EXPECT_LE(widest.load(), kPool);
}

TEST_F(WorkerPool, NestedWorkRunsOnTheSamePool) {
  core::workers::SetThreadCount(2);
  // Each inner body writes a cell of its own, so no lock is needed, and 10 * i + k tells the cells
  // apart: i = 2, k = 3 gives 23.
  std::vector<std::vector<int>> inner(4, std::vector<int>(5, 0));
  const core::Status status = core::workers::ParallelFor(
      4, {},
      [&](size_t i) {
        core::workers::ParallelFor(5, {}, [&](size_t k) { inner[i][k] = static_cast<int>(10 * i + k); }, {})
            .IgnoreError();
      },
      {});
  ASSERT_TRUE(status.ok());
  for (size_t i = 0; i < 4; ++i) {
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(inner[i][k], static_cast<int>(10 * i + k));
  }
}

// The shared generator is seeded twice with 5 so that its first draw is known beforehand; same has
// the seed of own and foretells what the calls must give while use lives. Once the block ends, the
// shared generator must give that first draw.
TEST(ThisThreadDraws, DrawsComeFromTheThreadsOwnGeneratorWhileItLives) {
  core::globalrng::Seed(5);
  const uint64_t shared_first = core::globalrng::Uint64();
  core::globalrng::Seed(5);
  core::Rng own(77);
  core::Rng same(77);
  {
    core::globalrng::ThisThreadDraws use(own);
    EXPECT_EQ(core::globalrng::Uint64(), same.Uint64());
    EXPECT_EQ(core::globalrng::Float64(), same.Float64());
  }
  // The shared generator was not touched meanwhile.
  EXPECT_EQ(core::globalrng::Uint64(), shared_first);
}

}  // namespace
