// The process's one pool of worker threads, sized to the machine and shared by
// every training: concurrent trainings together never run more work at once
// than the pool has threads. The thread that hands work in takes part in it.
#pragma once

#include <cstddef>
#include <functional>

#include "core/status.h"

namespace core::workers {

// The number of processors this process may run on (at least 1).
unsigned ProcessorCount();

// Sizes the pool: count threads, or ProcessorCount() when count is 0. Work
// already running keeps the pool it started on.
void SetThreadCount(unsigned count);
unsigned ThreadCount();

// Runs body(i) for every i in [0, count) on the pool, after prepare(i) has run
// for every i on the calling thread in index order (prepare holds whatever
// must happen in a fixed order, such as random draws). Then, in index order
// and one at a time, finish(i) runs as soon as body(0) .. body(i) are done.
// Console lines written by prepare(i) and by body(i) on its own thread are
// held and written just before finish(i), so the console reads as if the
// bodies had run one after the other. prepare and finish may be empty.
// An exception escaping a body becomes the error returned (the lowest index
// wins), and no finish runs from that index on; every body still runs. One
// escaping prepare returns its error before any body runs (the lines held
// so far are dropped).
core::Status ParallelFor(size_t count, const std::function<void(size_t)>& prepare,
                         const std::function<void(size_t)>& body, const std::function<void(size_t)>& finish);

// For a library that runs threads of its own inside a body: runs
// work(threads_now) on the calling thread with up to wanted - 1 of the pool's
// threads held for it. The threads no body is using as work starts are asked
// for; each that comes waits, taking no other work, until work returns.
// threads_now() answers the calling thread and those that have come so far,
// never more than wanted: a library given that many threads (asked again
// between its steps) runs no more work at once than the pool has threads.
// wanted 0 counts as 1. Called from outside the pool, the calling thread
// joins the pool first.
void RunWide(unsigned wanted, const std::function<void(const std::function<unsigned()>& threads_now)>& work);

}  // namespace core::workers
