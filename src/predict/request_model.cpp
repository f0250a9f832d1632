/*
 * Resolves a request to a stored model: the record gives the family, and the family with
 * islogistic decides between probabilities and checked regression values. ReadRequestedModel reads
 * the record first because an empty Islogistic can only be settled once the family is known.
 * ReadStatistics then turns the statistics' texts into numbers.
 */
#include "predict/request_model.h"

#include "modelfiles/names.h"
#include "predict/reported_prediction.h"

namespace predict {
namespace {

core::Status ReadStatistics(const AlgoRecordInfo& info, double* mean, double* deviation) {
  if (!ParseStatistic(info.ymean, mean)) return core::Error("the target mean cannot be read as a number");
  if (!ParseStatistic(info.ystd, deviation)) {
    return core::Error("the target standard deviation cannot be read as a number");
  }
  if (!UsableStatistic(*mean) || !UsableStatistic(*deviation)) {
    return core::Error("the target statistics are not usable numbers");
  }
  // Either marker is refused here, since CheckPredictionBand would otherwise answer a mean of -999
  // for every prediction.
  if (*mean == kMissingStatistic || *deviation == kMissingStatistic) {
    return core::Error("the model has no target statistics");
  }
  return core::Status::Ok();
}

}  // namespace

// Returns copies, so the names do not depend on fieldnames staying alive. "Date,a,b" gives "a" and
// "b"; text without a comma gives no names.
std::vector<std::string> InputNames(std::string_view fieldnames) {
  std::vector<std::string> names;
  const size_t comma = fieldnames.find(',');
  if (comma == std::string_view::npos) return names;
  std::string_view rest = fieldnames.substr(comma + 1);
  for (;;) {
    const size_t next = rest.find(',');
    names.emplace_back(rest.substr(0, next));
    if (next == std::string_view::npos) return names;
    rest.remove_prefix(next + 1);
  }
}

core::Result<RequestedModel> ReadRequestedModel(const ModelRequest& request) {
  const std::string& algokey = request.Algokey;
  const int usedeploy = request.Usedeploy;
  const int64_t topicid = request.Topicid;
  const std::string models_folder =
      request.Fullpathtomodels.empty() ? modelfiles::kDefaultModelsFolder : request.Fullpathtomodels;
  std::string islogistic = request.Islogistic;
  RequestedModel model;
  model.info = Readinfoalgovanta(algokey, usedeploy, topicid, models_folder, islogistic);
  if (!model.info.error.ok())
    return core::Error("cannot read the model of " + algokey + ": " + model.info.error.message());
  model.family = families::FamilyByName(families::kPredictionOrder, model.info.model_name);
  if (model.family == nullptr) return core::Error("no model family predicts " + model.info.model_name);
  if (islogistic.empty()) {
    // Only a kValue family defaults to regression; one that answers probabilities unless asked
    // otherwise gets "1".
    islogistic = model.family->answers == families::Answers::kValue ? "0" : "1";
    if (islogistic == "0") {
      // The first read was made with an empty islogistic, which skips the statistics files, so the
      // record is read again with "0" to fill ymean and ystd.
      model.info = Readinfoalgovanta(algokey, usedeploy, topicid, models_folder, islogistic);
      if (!model.info.error.ok()) {
        return core::Error("cannot read the target statistics of " + algokey + ": " +
                           model.info.error.message());
      }
    }
  }
  model.islogistic = islogistic;
  model.probability = AnswersProbability(*model.family, islogistic);
  // These markers stay in place unless islogistic is "0", so a caller can tell that no statistics
  // were read.
  model.mean = kMissingStatistic;
  model.deviation = kMissingStatistic;
  if (islogistic == "0") {
    if (core::Status read = ReadStatistics(model.info, &model.mean, &model.deviation); !read.ok()) {
      return core::Error("cannot check the predictions of " + algokey + ": " + read.message());
    }
  }
  return model;
}

}  // namespace predict
