// The JSON form of a Program, as model files hold it.

#include "gp/op/serial.h"
#include "gpestimator/gp.h"
#include "gpestimator/program.h"

namespace symreg {
namespace {

// A text member, or "" when it is missing; fails when it holds something else.
core::Result<std::string> TextMember(const core::json::Json& json, const char* key) {
  const auto it = json.find(key);
  // A key that is absent and one that holds null are treated alike; other non-text values are
  // errors.
  if (it == json.end() || it->is_null()) return std::string();
  if (!it->is_string()) return core::Error(std::string("Program key '") + key + "' is not a text");
  return it->get<std::string>();
}

}  // namespace

core::Result<core::json::Json> Program::MarshalJSON() const {
  if (!Op) return core::Error("Program has no formula to write");
  if (!GP || !GP->LossMetric) return core::Error("Program has no loss metric to write");
  core::json::Json json = core::json::Json::object();
  json["op"] = op::SerialOpToJson(op::SerializeOp(Op));
  json["loss_metric"] = GP->LossMetric->String();
  return json;
}

core::Status Program::UnmarshalJSON(const core::json::Json& json) {
  if (!json.is_object()) return core::Error("Program is not a JSON object");
  ASSIGN_OR_RETURN(const std::string lossName, TextMember(json, "loss_metric"));
  ASSIGN_OR_RETURN(const metrics::MetricPtr loss, metrics::ParseMetric(lossName, 1));
  const auto opJson = json.find("op");
  // A missing "op" is read as an empty object, which leaves the verdict to the op parsers and
  // avoids dereferencing the end iterator.
  ASSIGN_OR_RETURN(const op::SerialOp serial,
                   op::SerialOpFromJson(opJson == json.end() ? core::json::Json::object() : *opJson));
  ASSIGN_OR_RETURN(op::OpPtr tree, op::ParseOp(serial));
  // Reached after all parsing has succeeded, so an earlier error return leaves both members alone.
  // The metric is set through the local pointer because GP points to a const estimator. Without
  // training inputs, Evaluate returns an error on such a program, but prediction works, as it
  // needs the metric just to decide on labelling.
  auto gp = std::make_shared<::symreg::GP>();
  gp->LossMetric = loss;
  GP = std::move(gp);
  Op = std::move(tree);
  return core::Status::Ok();
}

}  // namespace symreg
