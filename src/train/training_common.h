// Small pieces shared by the regression and classification orchestrators.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deploy/winner_deploy.h"
#include "families/registry/family_registry.h"
#include "train/regression.h"

namespace train {

// A failed training: the error and the short text that stands in for the record.
inline TrainingOutcome FailedTraining(std::string error, std::string text) {
  TrainingOutcome outcome;
  outcome.error = core::Error(std::move(error));
  outcome.text = std::move(text);
  return outcome;
}

inline std::string JoinTexts(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The bounds of a request's modelruns: every family tries at least one
// configuration, and no request may ask for work (or memory) without end.
inline constexpr int64_t kMinModelruns = 1;
inline constexpr int64_t kMaxModelruns = 10000;

// Why a modelruns value cannot be trained with, or nullopt when it can.
std::optional<std::string> ModelrunsProblem(int64_t modelruns);

// Why a deploy value names no deploy mode (0 keep, 1 local deploy folder, 2
// remote deploy folder, 3 remote models folder), or nullopt when it names one.
std::optional<std::string> DeployProblem(int64_t deploy);

// Why a CSV path cannot be trained from, or nullopt when it can: its base
// name names the key and every model file, so a path holding a NUL byte (the
// files would be named by the text before it, every family's the same) or a
// base name holding a backslash (a key no request may name) is refused.
std::optional<std::string> CsvPathProblem(const std::string& csvpath);

// What every family's training entry is handed for a request.
// deadline is when the request's time budget, begun as the training began, is spent.
inline familyio::FitArgs FitArgsOf(const TrainingRequest& request, const std::string& models_folder,
                                   const familyio::Deadline& deadline) {
  return {.filename = request.filename,
          .depvar = request.depvar,
          .modelruns = static_cast<int>(request.modelruns),
          .searchtuner = request.searchtuner,
          .deadline = deadline,
          .models_folder = models_folder,
          .passphrase = request.passphrase};
}

// The deployment of a request's winner, its texts left to the orchestrator.
inline tarnftp::WinnerDeployment DeploymentOf(const TrainingRequest& request, const std::string& algokey,
                                              const std::string& model_name) {
  tarnftp::WinnerDeployment deployment;
  deployment.mode = request.deploy;
  deployment.models_folder = request.modelsfolder;
  deployment.algokey = algokey;
  deployment.model_name = model_name;
  deployment.remote_root = request.tarnremotepath;
  deployment.credsfile = request.credsfile;
  return deployment;
}

// The winner: the first family of tie_order, replaced by each later one only
// when strictly more accurate.
const families::FamilyEntry* Winner(families::Order tie_order,
                                    const std::function<double(const families::FamilyEntry*)>& accuracy);

// The minimum accuracy of a request, in percent; text that is not a number counts as 0.
inline double MinAccuracyPercent(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return 0;
  return value;
}

}  // namespace train
