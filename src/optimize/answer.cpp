/*
 * Puts together the JSON answer of an optimization, its one-line summary and its database entry.
 * The two inner objects are built first and handed to AnswerDocument as finished text, which adds
 * the two arrays from the statistics document. Much of the JSON is joined by hand, so that number
 * texts reach the client exactly as they were formatted.
 */
#include "optimize/answer.h"

#include "core/console.h"
#include "core/console_dump.h"
#include "core/json.h"
#include "core/random.h"
#include "db/tarndb.h"
#include "modelfiles/names.h"
#include "optimize/candidates.h"
#include "optimize/decimal.h"
#include "optimize/stats_document.h"

namespace tarnoptimize {
namespace {


const char* Objective(int ismin) { return ismin == 1 ? "Minimization" : "Maximization"; }

}  // namespace

// The text only describes the range for the reader; floatrandom computes it. The refinement type
// has no text here, as it is an inner stage and not a choice of the request.
std::string ConstraintTypeText(int ctype) {
  switch (ctype) {
    case kBoundsType: return "USE min/max for bounds";
    case kStdStretchType: return "USE min-std, max+std for bounds";
    case kFactorStretchType: return "USE min-min*stretchbounds, max+max*stretchbounds for bounds";
    default: return "";
  }
}

std::string UserDetailsJson(const predict::Vantapredict& request, const std::string& tarnhost,
                            const std::string& models_folder) {
  core::json::Json details;
  details["Identifier"] = request.Identifier;
  details["Topicid"] = request.Topicid;
  details["Algokey"] = request.Algokey;
  details["CreatedOn"] = console::ShortTimeStamp();
  details["Unixtime"] = static_cast<int64_t>(core::NowNanos());
  details["TARNHOST"] = tarnhost;
  details["ConstraintType"] = ConstraintTypeText(request.A1constype);
  details["Epsilon"] = request.Epsilon;
  details["StretchBounds"] = request.Stretch;
  details["Usedeploy"] = request.Usedeploy;
  // Reports the folder in effect: any nonzero Usedeploy names the deploy folder.
  details["Fullpathtomodels"] =
      request.Usedeploy != 0 ? modelfiles::DeployFolder(models_folder) : models_folder;
  return core::json::Marshal(details);
}

// value_text and the pieces of inputs go in unquoted and unchecked, so they must already be valid
// JSON numbers. Names and keys are quoted. For names a, b and inputs "1.000,2.500" the list reads
// [{"a":1.000},{"b":2.500}]; a JSON number type would drop the closing zeros.
std::string OptimizedValuesJson(int ismin, const std::string& value_text, const std::string& depvar,
                                const std::string& algokey, const std::vector<std::string>& names,
                                const std::string& inputs) {
  std::string json = std::string(R"({"Objective":")") + Objective(ismin) + R"(","ObjectiveFunctionValue":)" +
                     value_text + R"(,"DependentVariable":)" + core::json::Quote(depvar);
  if (ismin == 1) json += R"(,"Model":)" + core::json::Quote(algokey);
  json += R"(,"OptimalValues":[)";
  const std::vector<std::string> values = SplitText(inputs, ',');
  // Names and values are paired by position, and the shorter list ends the loop.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (i > 0) json += ',';
    json += "{" + core::json::Quote(names[i]) + ":" + values[i] + "}";
  }
  return json + "]}";
}

// The first two arguments are inserted as they are and must be complete JSON objects.
std::string AnswerDocument(const std::string& user_details, const std::string& optimized_values,
                           const std::string& stats_document) {
  core::json::Json constraints = core::json::Json::array();
  core::json::Json descriptive = core::json::Json::array();
  auto stats = ParseStatsDocument(stats_document);
  // A statistics document that does not parse is no error here: both arrays stay empty and the
  // optimum is still reported.
  if (stats.ok()) {
    // The document's own text keeps its sorted members and shortest numbers.
    core::json::Json ordered = core::json::Json::parse(EncodeStatsDocument(*stats));
    if (ordered.contains("Constraints")) constraints = ordered["Constraints"];
    if (ordered.contains("DescriptiveStats")) descriptive = ordered["DescriptiveStats"];
  }
  return R"({"UserDetails":)" + user_details + R"(,"OptimizedValues":)" + optimized_values +
         R"(,"Constraints":)" + core::json::Marshal(constraints) + R"(,"DescriptiveStats":)" +
         core::json::Marshal(descriptive) + "}";
}

std::string Summary(int ismin, const std::string& value_text, const std::string& depvar,
                    const std::string& algokey) {
  return std::string("Optimization Details: Objective=") + Objective(ismin) +
         ", ObjectiveFunctionValue=" + value_text + ", DependentVariable=" + depvar + ", Model=" + algokey;
}

// Returns nothing, so a caller cannot tell a failed store from a good one; either way a line is
// dumped, with empty text after a failure.
void writetodb(const std::string& algokey, const std::string& answer) {
  // The database prints its own failures; the stored result is all that counts here.
  auto stored = tarndb::Opendb(tarndb::kDatabaseFile, algokey, tarndb::kStoreOptimal, answer);
  console::Dump(stored.ok() ? *stored : "");
}

}  // namespace tarnoptimize
