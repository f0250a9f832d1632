/*
 * Settles which model stays on disk: one line is printed for the decision, and the kept branch
 * returns before either file is written.
 */
#include "families/familyio/candidate_search.h"

#include "families/familyio/stored_model.h"

namespace familyio {

core::Result<double> KeepTheBetter(const KeepTheBetterSteps& steps) {
  const std::optional<double> stored = steps.first_run ? std::nullopt : steps.score_stored();
  if (steps.first_run) {
    steps.print(steps.first_run_text());
  } else if (NewBestWins(false, stored, steps.best)) {
    steps.print(steps.better_text(stored));
  } else {
    // Dereferencing is valid because an absent score counts as a win for the new best above.
    steps.print(steps.kept_text(*stored));
    return *stored;
  }
  if (steps.storable) {
    RETURN_IF_ERROR(steps.write_model());
    steps.write_params().IgnoreError();
  }
  return steps.best;
}

}  // namespace familyio
