/*
 * Picks winners by repeated tournaments over a shrinking list of open positions. Each round
 * samples slots of that list, scores the contestants in the caller's individuals, clones the best
 * and removes its slot. Scores obtained this way remain in the input list for later rounds and
 * calls.
 */
#include "breed/selection.h"

#include <fmt/printf.h>

#include <numeric>

namespace breed {

core::Result<std::vector<size_t>> ReservoirSample(size_t k, size_t m, core::Rng& rng) {
  if (k > m) return core::Error(fmt::sprintf("cannot sample %d elements from array of length %d", k, m));
  std::vector<size_t> sample(k);
  std::iota(sample.begin(), sample.end(), size_t{0});
  for (size_t i = k; i < m; ++i) {
    const size_t j = static_cast<size_t>(rng.Int63n(static_cast<int64_t>(i) + 1));
    // For k = 2 and m = 4, slots start as 0, 1; drawing 1 at i = 2 gives 0, 2, and drawing 3 at i
    // = 3 changes nothing.
    if (j < k) sample[j] = i;
  }
  return sample;
}

core::Status SelTournament::Validate() const {
  if (NContestants == 0) return core::Error("NContestants should be higher than 0");
  return core::Status::Ok();
}

core::Result<Selection> SelTournament::Apply(unsigned n, Individuals& individuals, core::Rng& rng) const {
  RETURN_IF_ERROR(Validate());
  const size_t m = individuals.size();
  // Each round removes one position, so the last must still find NContestants open: selecting 2
  // with 3 contestants needs 4.
  const size_t needed = size_t{n} + NContestants - 1;
  if (m < needed) {
    return core::Error(fmt::sprintf(
        "not enough individuals to select %d with NContestants = %d, have %d individuals and need at least %d", n,
        NContestants, m, needed));
  }
  // Positions not chosen yet; removal keeps the order so draws stay reproducible.
  std::vector<size_t> open(m);
  std::iota(open.begin(), open.end(), size_t{0});
  Selection selection;
  selection.Individuals.reserve(n);
  selection.Positions.reserve(n);
  for (unsigned round = 0; round < n; ++round) {
    ASSIGN_OR_RETURN(std::vector<size_t> contestants, ReservoirSample(NContestants, open.size(), rng));
    size_t winner = contestants.front();
    // The first contestant is the yardstick for the others, so its error ends the selection.
    RETURN_IF_ERROR(individuals[open[winner]].Evaluate());
    for (size_t contestant : contestants) {
      Individual& challenger = individuals[open[contestant]];
      // A contestant that cannot be scored keeps the fitness it had.
      challenger.Evaluate().IgnoreError();
      if (challenger.Fitness < individuals[open[winner]].Fitness) winner = contestant;
    }
    // The winner indexes open, not individuals: with 0, 1, 3 open, slot 2 means position 3. It is
    // translated before the erase shifts the slots.
    const size_t position = open[winner];
    selection.Individuals.push_back(individuals[position].Clone(rng));
    selection.Positions.push_back(position);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(winner));
  }
  return selection;
}

}  // namespace breed
