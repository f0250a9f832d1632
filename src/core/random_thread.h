// A thread's own source for the process-wide draws of core/random.h: while a
// ThisThreadDraws lives on a thread, core::globalrng draws on that thread come
// from its generator instead of the shared one, so one of several candidates
// trained side by side draws the same numbers whatever the others do.
#pragma once

#include <functional>

#include "core/random.h"

namespace core::globalrng {

class ThisThreadDraws {
 public:
  explicit ThisThreadDraws(Rng& rng);
  ~ThisThreadDraws();
  ThisThreadDraws(const ThisThreadDraws&) = delete;
  ThisThreadDraws& operator=(const ThisThreadDraws&) = delete;

 private:
  Rng* previous_;
};

// Runs draws with every draw they make on this thread taken, without a lock
// per draw, from the generator this thread draws from now; the shared one is
// held for the whole run, so no other thread's draw falls in between.
void InOneStretch(const std::function<void()>& draws);

// A copy of the generator this thread draws from: drawing from the copy gives
// the numbers this thread's next draws would give.
Rng Copy();

}  // namespace core::globalrng
