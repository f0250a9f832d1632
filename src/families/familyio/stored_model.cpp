/*
 * Settles what a family may reuse from its earlier training. A stored model counts only when it
 * was read and could predict the current test rows, and it is then scored afresh. Failures to read
 * or predict end as nullopt instead of an error, so the family can train on. FreshScoreBy does the
 * checks; FreshScore only supplies the measure.
 */
#include "families/familyio/stored_model.h"

#include "core/console.h"
#include "core/files.h"
#include "families/familyio/familyio.h"
#include "data/accuracy.h"

namespace familyio {

std::optional<double> FreshScoreBy(std::string_view family, const std::string& modelpath, const core::Status& read,
                                   const core::Result<std::vector<double>>& predictions,
                                   const std::function<double(const std::vector<double>&)>& score) {
  if (!read.ok()) {
    // A failed read without a file is a plain first run and stays silent; only a file that is
    // there earns the warning.
    if (core::FileExists(modelpath)) {
      console::WarnShort(std::string(family) + " - the stored model " + modelpath +
                         " cannot be read and counts as absent: " + read.message());
    }
    return std::nullopt;
  }
  if (!predictions.ok()) {
    console::WarnShort(std::string(family) + " - the stored model " + modelpath +
                       " cannot predict the current test rows and counts as absent: " + predictions.message());
    return std::nullopt;
  }
  return score(*predictions);
}

std::optional<double> FreshScore(std::string_view family, const std::string& modelpath, const core::Status& read,
                                 const core::Result<std::vector<double>>& predictions,
                                 const std::vector<double>& ytest, double searchtuner, bool two_row_rule) {
  return FreshScoreBy(family, modelpath, read, predictions, [&](const std::vector<double>& values) {
    // CandidateAccuracy is called with measure_two_rows left false, so two test rows give
    // kNoAccuracy without being measured.
    return two_row_rule ? CandidateAccuracy(ytest, values, searchtuner)
                        : algoutils::Forecastaccuracy(ytest, values, searchtuner);
  });
}

void WarnUnreadableParamFile(std::string_view family, const std::string& parampath, std::string_view reason) {
  console::WarnShort(std::string(family) + " - the parameter file " + parampath +
                     " cannot be read; training as on a first run: " + std::string(reason));
}

std::optional<StoredParams> ReadParamFileOrFirstRun(std::string_view family, const std::string& parampath) {
  auto read = ReadParamFile(parampath);
  // A file that cannot be opened is a success holding an empty optional, so it passes through here
  // without a warning.
  if (read.ok()) return *read;
  WarnUnreadableParamFile(family, parampath, read.message());
  return std::nullopt;
}

}  // namespace familyio
