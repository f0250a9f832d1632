// The serialised form of a gradient-boosting model (see gradient_boosting.h).

#include <cmath>
#include <limits>

#include "core/numtext.h"
#include "gpboost/gradient_boosting.h"

namespace symreg::meta {
namespace {

using core::json::Json;

// JSON has no form for NaN or infinity, so such a value fails here, with its key in the message,
// before it can be put into the output. ReadDouble and ReadDoubles accept nothing but numbers on
// the way back.
core::Status CheckFinite(const char* key, double value) {
  if (std::isfinite(value)) return core::Status::Ok();
  return core::Error(std::string("json: unsupported value in \"") + key + "\": " + core::FormatV(value));
}

// The first value that is not finite fails the whole list. An empty vector gives an empty list,
// not null.
core::Result<Json> NumberList(const char* key, const std::vector<double>& values) {
  Json list = Json::array();
  for (double value : values) {
    RETURN_IF_ERROR(CheckFinite(key, value));
    list.push_back(value);
  }
  return list;
}

// The pointer refers into json, so it must not outlive that object. A member that is present but
// null counts as found, and each caller decides whether null is acceptable.
core::Result<const Json*> Member(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end()) return core::Error(std::string("gradient boosting model has no \"") + key + "\"");
  return &*it;
}

core::Status TypeError(const char* key, const char* wanted) {
  return core::Error(std::string("gradient boosting model: \"") + key + "\" is not " + wanted);
}

core::Result<double> ReadDouble(const Json& json, const char* key) {
  ASSIGN_OR_RETURN(const Json* value, Member(json, key));
  if (!value->is_number()) return TypeError(key, "a number");
  return value->get<double>();
}

core::Result<unsigned> ReadUnsigned(const Json& json, const char* key) {
  ASSIGN_OR_RETURN(const Json* value, Member(json, key));
  // The type test comes first, so a negative number or a fraction never reaches the conversion.
  // The range test stops the cast below from wrapping: with a 32-bit unsigned, 4294967296 would
  // otherwise read as 0.
  if (!value->is_number_unsigned() || value->get<uint64_t>() > std::numeric_limits<unsigned>::max()) {
    return TypeError(key, "a whole number");
  }
  return static_cast<unsigned>(value->get<uint64_t>());
}

// A list of numbers; null reads as an empty list.
core::Result<std::vector<double>> ReadDoubles(const Json& json, const char* key) {
  ASSIGN_OR_RETURN(const Json* value, Member(json, key));
  std::vector<double> values;
  if (value->is_null()) return values;
  if (!value->is_array()) return TypeError(key, "a list");
  for (const Json& element : *value) {
    // Steps are matched to programs by index, so an element that is not a number fails the list.
    // Skipping it would shift every later step to the wrong program.
    if (!element.is_number()) return TypeError(key, "a list of numbers");
    values.push_back(element.get<double>());
  }
  return values;
}

}  // namespace

core::Result<Json> GradientBoosting::MarshalJSON() const {
  if (!Loss) return core::Error("gradient boosting model has no loss metric to write");
  RETURN_IF_ERROR(CheckFinite("learning_rate", LearningRate));
  RETURN_IF_ERROR(CheckFinite("y_mean", YMean));
  Json programs = Json::array();
  for (const Program& program : Programs) {
    ASSIGN_OR_RETURN(Json serial, program.MarshalJSON());
    programs.push_back(std::move(serial));
  }
  Json json = Json::object();
  json["n_rounds"] = NRounds;
  json["n_early_stopping_round"] = NEarlyStoppingRounds;
  json["learning_rate"] = LearningRate;
  json["loss_metric"] = Loss->String();
  // Both shares are written as 0 whatever RowSampling and ColSampling hold, and UnmarshalJSON does
  // not look at these two members or at used_columns.
  json["row_sampling"] = 0;
  json["col_sampling"] = 0;
  json["programs"] = std::move(programs);
  ASSIGN_OR_RETURN(json["steps"], NumberList("steps", Steps));
  json["used_columns"] = nullptr;
  ASSIGN_OR_RETURN(json["val_scores"], NumberList("val_scores", ValScores));
  ASSIGN_OR_RETURN(json["train_scores"], NumberList("train_scores", TrainScores));
  json["y_mean"] = YMean;
  return json;
}

// All members are read into a local model first, and this model is assigned only after the last
// check, so an early return cannot leave it half changed. Settings outside the serialised form,
// such as GPConfig, LineSearcher and RNG, keep their present values.
core::Status GradientBoosting::UnmarshalJSON(const Json& json) {
  if (!json.is_object()) return core::Error("gradient boosting model is not a JSON object");
  GradientBoosting read;
  ASSIGN_OR_RETURN(read.NRounds, ReadUnsigned(json, "n_rounds"));
  ASSIGN_OR_RETURN(read.NEarlyStoppingRounds, ReadUnsigned(json, "n_early_stopping_round"));
  ASSIGN_OR_RETURN(read.LearningRate, ReadDouble(json, "learning_rate"));
  ASSIGN_OR_RETURN(const Json* lossName, Member(json, "loss_metric"));
  if (!lossName->is_string()) return TypeError("loss_metric", "a text");
  ASSIGN_OR_RETURN(read.Loss, ParseLoss(lossName->get<std::string>()));
  ASSIGN_OR_RETURN(const Json* programs, Member(json, "programs"));
  // Null stands for no programs, in line with ReadDoubles. With null for both programs and steps
  // the lengths are 0 and 0, and the result is a model without rounds.
  if (!programs->is_null() && !programs->is_array()) return TypeError("programs", "a list");
  if (programs->is_array()) {
    for (const Json& serial : *programs) {
      Program program;
      RETURN_IF_ERROR(program.UnmarshalJSON(serial));
      read.Programs.push_back(std::move(program));
    }
  }
  ASSIGN_OR_RETURN(read.Steps, ReadDoubles(json, "steps"));
  // Steps[i] scales Programs[i], so three programs with two steps would leave the last one without
  // a factor. The score lists are not held to this length.
  if (read.Steps.size() != read.Programs.size()) {
    return core::Error("gradient boosting model: \"steps\" and \"programs\" differ in length");
  }
  ASSIGN_OR_RETURN(read.ValScores, ReadDoubles(json, "val_scores"));
  ASSIGN_OR_RETURN(read.TrainScores, ReadDoubles(json, "train_scores"));
  ASSIGN_OR_RETURN(read.YMean, ReadDouble(json, "y_mean"));

  // Nothing from here on returns an error, which is what makes the update all or nothing.
  NRounds = read.NRounds;
  NEarlyStoppingRounds = read.NEarlyStoppingRounds;
  LearningRate = read.LearningRate;
  Loss = std::move(read.Loss);
  Programs = std::move(read.Programs);
  Steps = std::move(read.Steps);
  ValScores = std::move(read.ValScores);
  TrainScores = std::move(read.TrainScores);
  YMean = read.YMean;
  return core::Status::Ok();
}

}  // namespace symreg::meta
