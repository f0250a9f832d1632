#include "core/worker_pool.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_arena.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/console_hold.h"
#include "core/request_scope.h"

namespace core::workers {
namespace {

std::mutex arena_mutex;
std::shared_ptr<tbb::task_arena> arena;  // guarded by arena_mutex; made on first use

tbb::global_control* allowance = nullptr;  // guarded by arena_mutex; lives as long as the process

// The library allows one worker fewer than its parallelism (one thread per
// processor), the other place being an outside thread's. An arena that keeps
// no slot for outside threads asks for a worker for each of its slots, so the
// allowance must be one above the pool's size; below it the library grants
// fewer and says so on standard error.
void AllowThreads(unsigned count) {
  const size_t needed = static_cast<size_t>(count) + 1;
  const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  if (needed <= allowed) return;
  delete allowance;
  allowance = new tbb::global_control(tbb::global_control::max_allowed_parallelism, needed);
}

// Called with arena_mutex held.
std::shared_ptr<tbb::task_arena> MakeArena(unsigned count) {
  AllowThreads(count);
  // No slot is kept for outside threads: a request thread that hands work in
  // takes one of the count slots, so two trainings share the same threads.
  return std::make_shared<tbb::task_arena>(static_cast<int>(count), 0);
}

std::shared_ptr<tbb::task_arena> CurrentArena() {
  std::lock_guard<std::mutex> lock(arena_mutex);
  if (!arena) arena = MakeArena(ProcessorCount());
  return arena;
}

// The pool's threads that run a body now, each counted once however deeply
// its bodies nest, and those RunWide holds.
std::atomic<int> busy_threads{0};
thread_local int body_depth = 0;

class BusyThread {
 public:
  BusyThread() {
    if (body_depth++ == 0) busy_threads.fetch_add(1);
  }
  ~BusyThread() {
    if (--body_depth == 0) busy_threads.fetch_sub(1);
  }
  BusyThread(const BusyThread&) = delete;
  BusyThread& operator=(const BusyThread&) = delete;
};

// Counts up to wanted of the pool's idle threads as busy; answers how many.
unsigned ClaimIdle(unsigned wanted, int pool) {
  int busy = busy_threads.load();
  while (true) {
    const int claim = std::min(static_cast<int>(wanted), std::max(0, pool - busy));
    if (claim == 0) return 0;
    if (busy_threads.compare_exchange_weak(busy, busy + claim)) return static_cast<unsigned>(claim);
  }
}

std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("worker failed: ") + e.what();
  } catch (...) {
    return "worker failed";
  }
}

// Collects finished bodies and lets their held lines and finish steps out in
// index order.
class InOrder {
 public:
  InOrder(size_t count, const std::function<void(size_t)>& finish)
      : finish_(finish),
        outer_(console::CurrentHold()),
        request_(core::request::CurrentId()),
        held_(count),
        done_(count, false),
        failed_(count) {}

  // The request the work is done for, on whichever thread does it.
  uint64_t Request() const { return request_; }

  std::string* Held(size_t index) { return &held_[index]; }

  void Done(size_t index, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[index] = true;
    failed_[index] = failure;
    // The lines go where the caller's lines go, whichever thread lets them out.
    console::HoldLines into(outer_);
    core::request::InRequest on_behalf(request_);
    while (next_ < done_.size() && done_[next_]) {
      const size_t i = next_++;
      console::PrintRaw(held_[i]);
      std::string().swap(held_[i]);
      if (failed_[i] && !error_) error_ = core::Error(ExceptionText(failed_[i]));
      if (error_) continue;
      if (finish_) finish_(i);
    }
  }

  core::Status Result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_ ? *error_ : core::Status::Ok();
  }

 private:
  const std::function<void(size_t)>& finish_;
  std::string* const outer_;
  const uint64_t request_;
  std::mutex mutex_;
  std::vector<std::string> held_;
  std::vector<bool> done_;                   // guarded by mutex_
  std::vector<std::exception_ptr> failed_;   // guarded by mutex_
  size_t next_ = 0;                          // guarded by mutex_
  std::optional<core::Status> error_;        // guarded by mutex_
};

}  // namespace

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

void SetThreadCount(unsigned count) {
  const unsigned threads = count == 0 ? ProcessorCount() : count;
  std::lock_guard<std::mutex> lock(arena_mutex);
  arena = MakeArena(threads);
}

unsigned ThreadCount() { return static_cast<unsigned>(CurrentArena()->max_concurrency()); }

core::Status ParallelFor(size_t count, const std::function<void(size_t)>& prepare,
                         const std::function<void(size_t)>& body, const std::function<void(size_t)>& finish) {
  if (count == 0) return core::Status::Ok();
  InOrder order(count, finish);
  for (size_t i = 0; i < count; ++i) {
    if (!prepare) break;
    console::HoldLines hold(order.Held(i));
    try {
      prepare(i);
    } catch (...) {
      return core::Error(ExceptionText(std::current_exception()));
    }
  }
  const auto run = [&] {
    // Isolated: while this training waits for its bodies, its thread takes
    // none of another training's, so lines held for one never mix with another's.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          tbb::blocked_range<size_t>(0, count, 1),
          [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i) {
              std::exception_ptr failure;
              {
                console::HoldLines hold(order.Held(i));
                core::request::InRequest on_behalf(order.Request());
                const BusyThread busy;
                try {
                  tbb::this_task_arena::isolate([&] { body(i); });
                } catch (...) {
                  failure = std::current_exception();
                }
              }
              order.Done(i, failure);
            }
          },
          tbb::simple_partitioner());
    });
  };
  // Work handed in from inside the pool (a candidate's own parallel steps)
  // stays on the pool it runs on.
  if (tbb::this_task_arena::current_thread_index() != tbb::task_arena::not_initialized) {
    run();
  } else {
    CurrentArena()->execute(run);
  }
  return order.Result();
}

void RunWide(unsigned wanted, const std::function<void(const std::function<unsigned()>& threads_now)>& work) {
  if (body_depth == 0) {
    // Not in one of the pool's bodies: the calling thread joins the pool.
    CurrentArena()->execute([&] {
      const BusyThread self;
      RunWide(wanted, work);
    });
    return;
  }
  const unsigned extra = wanted > 1 ? ClaimIdle(wanted - 1, tbb::this_task_arena::max_concurrency()) : 0;
  if (extra == 0) {
    work([] { return 1u; });
    return;
  }
  // Each held thread sits in one of these tasks. A task that starts only
  // after work is done (its thread was taken by other work meanwhile) ends
  // at once.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::atomic<unsigned> came{0};
  tbb::task_group held;
  for (unsigned i = 0; i < extra; ++i) {
    held.run([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (released) return;
      came.fetch_add(1);
      changed.wait(lock, [&] { return released; });
    });
  }
  const auto release = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
    held.wait();
    busy_threads.fetch_sub(static_cast<int>(extra));
  };
  try {
    work([&] { return 1 + came.load(); });
  } catch (...) {
    release();
    throw;
  }
  release();
}

}  // namespace core::workers
