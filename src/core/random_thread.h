// A thread's own source for the process-wide draws of core/random.h: while a
// ThisThreadDraws lives on a thread, core::globalrng draws on that thread come
// from its generator instead of the shared one, so one of several candidates
// trained side by side draws the same numbers whatever the others do.
#pragma once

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

}  // namespace core::globalrng
