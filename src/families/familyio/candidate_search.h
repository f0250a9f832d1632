// The steps every family's search over candidates shares: the candidates
// sorted best first, and the new best judged against the model an earlier
// training of the same key stored (by a fresh score of that model on the
// current test rows), with the model file written before the parameter file.
// The console texts are the family's own; the order of the steps is here.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace familyio {

// Sorts candidates best first by their accuracy member; ties keep the order
// they were drawn in.
template <typename Candidate>
void SortBestFirst(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.accuracy > b.accuracy; });
}

// What KeepTheBetter needs from a family.
struct KeepTheBetterSteps {
  bool first_run = true;  // no readable parameter file: nothing to compare with
  double best = 0;        // the new best candidate's accuracy
  bool storable = true;   // whether the new best may be stored at all
  // The stored model's fresh score; nullopt when it counts as absent. Asked
  // on a later run only, before any decision line is printed.
  std::function<std::optional<double>()> score_stored;
  // The family's kind of console line (console::Info or console::InfoShort).
  void (*print)(std::string_view text) = nullptr;
  std::function<std::string()> first_run_text;
  std::function<std::string(std::optional<double> stored)> better_text;
  std::function<std::string(double stored)> kept_text;
  // The model file, then the parameter file: a failed model write leaves
  // both files as they were, and a parameter file that cannot be written
  // only costs the next training its narrowed search.
  std::function<core::Status()> write_model;
  std::function<core::Status()> write_params;
};

// On a first run, or when the stored model scores worse than the new best (or
// cannot be scored), prints the first-run or better text and stores the new
// best when it is storable; otherwise prints the kept text and keeps the
// stored model. Answers the accuracy of the model left on disk (the new
// best's also when it was not storable), or the model write's error.
core::Result<double> KeepTheBetter(const KeepTheBetterSteps& steps);

}  // namespace familyio
