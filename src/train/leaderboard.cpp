/*
 * Ranks the standings of an extended competition as a JSON document, writes it beside the training
 * record and reads it back on request. LeaderboardJson only builds text and WriteLeaderboard only
 * stores it, so the caller joins the two after the record is stored. RunLeaderboard ties board and
 * record together by their Created texts and answers an error object unless they are the same.
 */
#include "train/leaderboard.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/files.h"
#include "core/json.h"
#include "modelfiles/names.h"
#include "modelfiles/record_file.h"

namespace train {
namespace {

constexpr const char* kModelsFolder = modelfiles::kDefaultModelsFolder;

// JSON has no NaN or infinity, so such a value is written as null.
core::json::Json Number(double value) {
  return std::isfinite(value) ? core::json::Json(value) : core::json::Json(nullptr);
}

core::json::Json Row(const Standing& standing) {
  core::json::Json row;
  row["Family"] = standing.family->display_name;
  row["Model"] = standing.model_name;
  row["Score"] = standing.scored ? Number(standing.score) : core::json::Json(nullptr);
  // The measures are written only for a scored standing: an unscored one can still hold measures,
  // whose numbers would mean nothing beside its Error.
  if (standing.scored && standing.regression) {
    row["R2"] = Number(standing.regression->r2);
    row["RMSE"] = Number(standing.regression->rmse);
    row["MAE"] = Number(standing.regression->mae);
    row["CountedShare"] = Number(standing.regression->counted_share);
  }
  if (standing.scored && standing.confusion) {
    row["DecisionBoundary"] = Number(standing.boundary);
    row["TruePositive"] = standing.confusion->truePositive;
    row["TrueNegative"] = standing.confusion->trueNegative;
    row["FalsePositive"] = standing.confusion->falsePositive;
    row["FalseNegative"] = standing.confusion->falseNegative;
  }
  if (!standing.scored) row["Error"] = standing.error;
  // Rounded to milliseconds: 1.23456 s becomes 1234.56, then 1235, and is written as 1.235.
  row["TrainingSeconds"] = Number(std::round(standing.seconds * 1000) / 1000);
  row["CandidatesTried"] = standing.tried;
  return row;
}

std::string ErrorJson(const std::string& text) {
  core::json::Json error;
  error["Error"] = text;
  return core::json::Marshal(error);
}

}  // namespace

std::string LeaderboardJson(const BoardFacts& facts, const std::vector<Standing>& standings,
                            const families::FamilyEntry* winner) {
  // Pointers are sorted instead of standings, so the caller's list keeps its training order and
  // nothing is copied.
  std::vector<const Standing*> order;
  for (const Standing& standing : standings) order.push_back(&standing);
  // The sort is stable, so families with equal scores stay in the order they were trained.
  std::stable_sort(order.begin(), order.end(), [&](const Standing* a, const Standing* b) {
    // The winner is placed by identity, not by score: a family that tied with it and lost by the
    // tie order must not appear above it.
    if ((a->family == winner) != (b->family == winner)) return a->family == winner;
    if (a->scored != b->scored) return a->scored;
    // Two unscored standings compare false both ways and so count as equal, which the sort needs
    // for a consistent order.
    return a->scored && a->score > b->score;
  });
  core::json::Json board;
  board["Algokey"] = facts.algokey;
  board["Created"] = facts.created;
  board["Families"] = "all";
  board["Kind"] = facts.kind == BoardKind::kRegression ? "regression" : "two-class";
  board["Measure"] = facts.kind == BoardKind::kRegression
                         ? "forecast accuracy, a test row beyond 100 % relative error counting 0"
                         : "share of test rows classified right at the decision boundary";
  board["TestRows"] = facts.test_rows;
  board["Winner"] = winner != nullptr ? winner->display_name : "";
  core::json::Json rows = core::json::Json::array();
  for (const Standing* standing : order) rows.push_back(Row(*standing));
  board["Standings"] = std::move(rows);
  return core::json::MarshalIndent(board);
}

void WriteLeaderboard(const std::string& folder, const std::string& algokey, const std::string& json) {
  const std::string path = modelfiles::PathIn(folder, algokey + modelfiles::kLeaderboardSuffix);
  const core::Status written = core::WriteFileAtomic(path, json, 0644);
  if (!written.ok()) console::Error("Leaderboard - " + path + " - " + written.message());
}

std::string RunLeaderboard(const std::string& algokey) {
  // The key becomes part of a file name, so it is checked before any path is built from it.
  if (algokey.empty() || !modelfiles::IsSafeName(algokey)) return ErrorJson("algokey names no model");
  auto record_text = modelfiles::ReadRecordFile(kModelsFolder, algokey);
  // A key is named in an answer up to 64 bytes.
  const std::string named = algokey.substr(0, 64);
  if (!record_text.ok()) return ErrorJson("no training record for " + named);
  // With exceptions off, broken JSON gives a discarded value, which is not an object; created then
  // answers "" for it.
  const nlohmann::json record = nlohmann::json::parse(*record_text, nullptr, /*allow_exceptions=*/false);
  const std::string path = modelfiles::PathIn(kModelsFolder, algokey + modelfiles::kLeaderboardSuffix);
  auto board_text = core::ReadFile(path);
  const nlohmann::json board =
      board_text.ok() ? nlohmann::json::parse(*board_text, nullptr, /*allow_exceptions=*/false) : nlohmann::json();
  const auto created = [](const nlohmann::json& doc) -> std::string {
    if (!doc.is_object()) return "";
    const auto it = doc.find("Created");
    return it != doc.end() && it->is_string() ? it->get<std::string>() : "";
  };
  // The test for an empty Created is needed on its own: if both documents lacked the field, ""
  // would equal "" and the board would pass as current.
  if (!board.is_object() || created(board).empty() || created(board) != created(record)) {
    return ErrorJson("no leaderboard for " + named + ": its last training ran families=spec");
  }
  // The file's text is answered as it was read; the parsed copy served only for the check.
  return *board_text;
}

}  // namespace train
