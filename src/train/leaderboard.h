// The leaderboard of a training of the extended competition (families=all):
// per family its fresh test score (the measure that judged it), for
// regression also R², RMSE, MAE and the share of test rows the forecast
// accuracy counts, for two classes the confusion counts and the decision
// boundary the score was taken at, the family's training time and how many
// candidates it tried (fewer than modelruns when a time budget ran out); winner
// first. It is plain JSON in the models folder beside the record
// ("<algokey>_.leaderboard"), written right after the record and naming the
// record's Created time; a training of the standard competition writes none,
// so a leaderboard whose Created time is not the current record's belongs to
// an earlier training and is not answered.
#pragma once

#include <string>
#include <vector>

#include "train/extended_competition.h"

namespace train {

enum class BoardKind { kRegression, kTwoClass };

struct BoardFacts {
  std::string algokey;
  std::string created;  // the record's Created
  BoardKind kind = BoardKind::kRegression;
  size_t test_rows = 0;
};

// The leaderboard document: winner first, then the scored families best
// first, then those without a score.
std::string LeaderboardJson(const BoardFacts& facts, const std::vector<Standing>& standings,
                            const families::FamilyEntry* winner);

// Writes the leaderboard beside the key's record in folder, replacing the
// earlier one; a failure prints an ERROR line (the record stands).
void WriteLeaderboard(const std::string& folder, const std::string& algokey, const std::string& json);

// The work of /leaderboard: the key's leaderboard in ./models when it belongs
// to the current record, else {"Error": "..."}.
std::string RunLeaderboard(const std::string& algokey);

}  // namespace train
