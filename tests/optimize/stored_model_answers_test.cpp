// Whole answers of the optimizer for a stored model of every family, with the
// candidate draws fixed by the seed: each answer must stay byte for byte the
// one recorded below (only the creation time is masked). The models are small
// and hand-written; their predictions land on many three-decimal boundaries
// and some fall outside the plausible band.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/json.h"
#include "core/random.h"
#include "modelfiles/sealed.h"
#include "optimize/scorer.h"
#include "optimize/tarnoptimizer.h"
#include "support/temp_dir.h"

namespace tarnoptimize {
namespace {

// Seals the model files and is handed to the predictor factory, so the two uses must agree.
constexpr char kPassphrase[] = "answers-pass";
// The recorded answers hold only for this value, since other draws pick other candidates.
constexpr uint64_t kDrawSeed = 20261216;

// The plain text of each stored model, as its family seals it.
struct StoredModel {
  const char* name;
  const char* plain;
};

constexpr StoredModel kModels[] = {
    {"fit_jsonlrg", "6.1234567,2.7182818,-1.4142136"},
    {"fit_jsonlgr", R"({"Theta": [30, 8.5, -3.25], "M": [5.5, 3.5], "S": [2.9, 1.1]})"},
    {"fit_jsonrdg", R"({"rows":2,"data":[2.718281828,3.141592654]})"},
    {"fit_jsongp",
     R"({"flavor":"vanilla","model":{"op":{"type":"func","value":"add","operands":[)"
     R"({"type":"func","value":"mul","operands":[{"type":"var","value":"0","operands":[]},)"
     R"({"type":"var","value":"1","operands":[]}]},)"
     R"({"type":"func","value":"div","operands":[{"type":"const","value":"10.5","operands":[]},)"
     R"({"type":"var","value":"0","operands":[]}]}]},"loss_metric":"mse"}})"},
    {"fit_jsongb",
     R"({"flavor":"boosting","model":{"n_rounds":2,"n_early_stopping_round":4,"learning_rate":0.1,)"
     R"("loss_metric":"mse","row_sampling":0,"col_sampling":0,"programs":[)"
     R"({"op":{"type":"func","value":"sub","operands":[{"type":"var","value":"0","operands":[]},)"
     R"({"type":"var","value":"1","operands":[]}]},"loss_metric":"mse"},)"
     R"({"op":{"type":"func","value":"mul","operands":[{"type":"var","value":"1","operands":[]},)"
     R"({"type":"const","value":"1.3333333","operands":[]}]},"loss_metric":"mse"}],)"
     R"("steps":[9.7,4.6],"used_columns":null,"val_scores":[1,1],"train_scores":[1,1],"y_mean":25.25}})"},
    {"fit_jsonlgt", "[-1.75,2.125,-0.625]"},
    {"fit_jsonnn",
     R"({"Config":{"Inputs":2,"Layout":[2,3,1],"Activation":1,"Mode":3,"Loss":2,"Bias":true},"Weights":[)"
     R"([[0.31,-0.27,0.05],[-0.44,0.52,-0.1]],)"
     R"([[1.2,-0.7,0.3],[-0.9,1.1,-0.2],[0.4,0.6,0.15]],)"
     R"([[1.7,-1.3,0.45,-0.35]]]})"},
};

// One request and its recorded answer. An ismin of 1 minimises and 0 maximises, and the answers
// carry the Model member only when minimising.
struct Case {
  const char* model;
  int ismin;
  // How the search bounds come from the data: 1 takes minimum and maximum, 2 widens them by one
  // standard deviation, 3 by the stretch setting. In the second case b starts from 2 - 0.904 =
  // 1.096.
  int ctype;
  // Applied before the widening: a:2:9 with type 2 gives an upper bound of 9 + 2.669 = 11.669, the
  // best a in that answer. a:none:6 only lowers the maximum.
  const char* constraints;
  // Compared as text, so member order and number format count too: an optimal value keeps three
  // decimals, as in 5.870, while a bound drops trailing zeros, as in 1.56. The Constraints part
  // holds the narrowed bounds of the refinement, not those of the request.
  const char* answer;  // with "CreatedOn" and "Unixtime" masked
};

// The answers the optimizer gave for these models when every candidate and
// every prediction still went through "%.3f" text and back.
const Case kCases[] = {
    {"fit_jsonlrg", 1, 1, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min/max for bounds","Epsilon":7,"StretchBounds":100,"Usedeploy":0,")"
     R"(Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Minimization","ObjectiveFunctionValue")"
     R"(:7.021,"DependentVariable":"y","Model":"fit_json","OptimalValues":[{"a":1.534},{"b":2.314}]},"Constr)"
     R"(aints":[{"Max":1.56,"Min":1.356,"Variable":"a"},{"Max":2.32,"Min":2.016,"Variable":"b"}],"Descriptiv)"
     R"(eStats":[{"Max":9.9,"Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"S)"
     R"(TD":0.904,"Variable":"b"}]})"},
    {"fit_jsonlrg", 0, 2, "a:2:9",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min-std, max+std for bounds","Epsilon":7,"StretchBounds":100,"Usede)"
     R"(ploy":0,"Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Maximization","ObjectiveFunct)"
     R"(ionValue":36.292,"DependentVariable":"y","OptimalValues":[{"a":11.669},{"b":1.097}]},"Constraints":[)"
     R"({"Max":11.669,"Min":10.844,"Variable":"a"},{"Max":1.182,"Min":1.096,"Variable":"b"}],"DescriptiveSta)"
     R"(ts":[{"Max":9.9,"Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"STD":)"
     R"(0.904,"Variable":"b"}]})"},
    {"fit_jsonlgr", 0, 3, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min-min*stretchbounds, max+max*stretchbounds for bounds","Epsilon":)"
     R"(7,"StretchBounds":100,"Usedeploy":0,"Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"M)"
     R"(aximization","ObjectiveFunctionValue":40.920,"DependentVariable":"y","OptimalValues":[{"a":5.870},{")"
     R"(b":0.171}]},"Constraints":[{"Max":6.284,"Min":5.462,"Variable":"a"},{"Max":0.186,"Min":0.162,"Variab)"
     R"(le":"b"}],"DescriptiveStats":[{"Max":9.9,"Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,")"
     R"(Mean":3.48,"Min":2,"STD":0.904,"Variable":"b"}]})"},
    {"fit_jsonrdg", 0, 1, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min/max for bounds","Epsilon":7,"StretchBounds":100,"Usedeploy":0,")"
     R"(Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Maximization","ObjectiveFunctionValue")"
     R"(:40.920,"DependentVariable":"y","OptimalValues":[{"a":9.556},{"b":4.757}]},"Constraints":[{"Max":9.9)"
     R"(,"Min":8.857,"Variable":"a"},{"Max":5,"Min":4.449,"Variable":"b"}],"DescriptiveStats":[{"Max":9.9,"M)"
     R"(ean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"STD":0.904,"Variable":")"
     R"(b"}]})"},
    {"fit_jsongp", 1, 2, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min-std, max+std for bounds","Epsilon":7,"StretchBounds":100,"Usede)"
     R"(ploy":0,"Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Minimization","ObjectiveFunct)"
     R"(ionValue":9.062,"DependentVariable":"y","Model":"fit_json","OptimalValues":[{"a":1.735},{"b":4.246}])"
     R"(},"Constraints":[{"Max":1.863,"Min":1.619,"Variable":"a"},{"Max":4.68,"Min":4.068,"Variable":"b"}],")"
     R"(DescriptiveStats":[{"Max":9.9,"Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,)"
     R"("Min":2,"STD":0.904,"Variable":"b"}]})"},
    {"fit_jsongb", 0, 1, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min/max for bounds","Epsilon":7,"StretchBounds":100,"Usedeploy":0,")"
     R"(Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Maximization","ObjectiveFunctionValue")"
     R"(:24.637,"DependentVariable":"y","OptimalValues":[{"a":1.000},{"b":3.397}]},"Constraints":[{"Max":1.0)"
     R"(7,"Min":1,"Variable":"a"},{"Max":3.563,"Min":3.097,"Variable":"b"}],"DescriptiveStats":[{"Max":9.9,")"
     R"(Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"STD":0.904,"Variable":)"
     R"("b"}]})"},
    {"fit_jsonlgt", 1, 1, "Best",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min/max for bounds","Epsilon":7,"StretchBounds":100,"Usedeploy":0,")"
     R"(Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Minimization","ObjectiveFunctionValue")"
     R"(:0.125,"DependentVariable":"y","Model":"fit_json","OptimalValues":[{"a":1.003},{"b":4.969}]},"Constr)"
     R"(aints":[{"Max":1.071,"Min":1,"Variable":"a"},{"Max":5,"Min":4.523,"Variable":"b"}],"DescriptiveStats)"
     R"(":[{"Max":9.9,"Mean":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"STD":0.)"
     R"(904,"Variable":"b"}]})"},
    {"fit_jsonnn", 0, 1, "a:none:6",
     R"({"UserDetails":{"Identifier":"","Topicid":-999,"Algokey":"fit_json","CreatedOn":"","Unixtime":0,"TAR)"
     R"(NHOST":"h","ConstraintType":"USE min/max for bounds","Epsilon":7,"StretchBounds":100,"Usedeploy":0,")"
     R"(Fullpathtomodels":"./models"},"OptimizedValues":{"Objective":"Maximization","ObjectiveFunctionValue")"
     R"(:0.624,"DependentVariable":"y","OptimalValues":[{"a":5.832},{"b":2.025}]},"Constraints":[{"Max":6,"M)"
     R"(in":5.555,"Variable":"a"},{"Max":2.173,"Min":2,"Variable":"b"}],"DescriptiveStats":[{"Max":9.9,"Mean)"
     R"(":5.355,"Min":1,"STD":2.669,"Variable":"a"},{"Max":5,"Mean":3.48,"Min":2,"STD":0.904,"Variable":"b"})"
     R"(]})"},
};

// Blanks the two members that change with the time of the run, so the rest is still compared
// exactly. The date pattern stops at the next quote, which keeps the match inside that one value.
std::string Masked(const std::string& answer) {
  const std::string created =
      std::regex_replace(answer, std::regex(R"("CreatedOn":"[^"]*")"), R"("CreatedOn":"")");
  return std::regex_replace(created, std::regex(R"("Unixtime":[0-9]+)"), R"("Unixtime":0)");
}

// Builds a working directory with one data file, the target's mean and spread, and all the sealed
// models. Serve then decides which model the shared key stands for, and tarnoptimizer reaches the
// files by relative path.
class StoredModelAnswers : public testing::Test {
 protected:
  StoredModelAnswers() : cwd_(dir_.path()) {
    // a in 1 .. 10, b in 2 .. 5 with fractions, so the bounds are not whole.
    std::string csv = "id,a,y,b\n";
    // The remainders scatter the values without a random source. Row 1 gets a = 1 + 37 / 10.0 =
    // 4.7 and b = 2 + 13 / 10.0 = 3.3. Over 40 rows a runs from 1 to 9.9, its top from remainder
    // 89, and b from 2 to 5, which are the Min and Max in each answer's DescriptiveStats.
    for (int i = 0; i < 40; ++i) {
      csv += "r" + std::to_string(i) + "," + std::to_string(1 + (i * 37 % 91) / 10.0) + ",0," +
             std::to_string(2 + (i * 13 % 31) / 10.0) + "\n";
    }
    testsupport::WriteText(dir_.File("fit.csv"), csv);
    // The plausible band follows from this mean and the spread below: 1.2 * 12.25 either side of
    // 22.5 gives 7.8 .. 37.2, and a tenth of slack at each end makes it 7.02 .. 40.92. Some
    // answers end right at an edge, such as 7.021 for the linear minimum and 40.920 for the ridge
    // maximum. The logistic and neural answers, 0.125 and 0.624, lie below the band and stand.
    testsupport::WriteText(dir_.File("models/fit_json_.ymean"), "22.5");
    testsupport::WriteText(dir_.File("models/fit_json_.ystd"), "12.25");
    for (const StoredModel& model : kModels) {
      EXPECT_TRUE(
          modelfiles::EncryptFile(dir_.File(std::string("models/") + model.name), model.plain, kPassphrase)
              .ok());
    }
  }

  // Rewrites the single record under fit_json, so the key stays the same while Algo points to
  // another model file. That is why each recorded answer shows the Algokey fit_json, whichever
  // family was asked. It has to run before tarnoptimizer.
  void Serve(const std::string& model) {
    core::json::Json record;
    record["Algokey"] = "fit_json";
    record["Algo"] = model;
    record["DependentVariable"] = "y";
    record["Filename"] = "fit.csv";
    testsupport::WriteText(dir_.File("models/fit_json_.info"), core::json::Marshal(record));
  }

  // Declared before cwd_, which is built from its path. On the way out cwd_ is destroyed first,
  // while the directory still exists.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_;
};

TEST_F(StoredModelAnswers, EveryFamilyAnswersAsRecorded) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " ismin " + std::to_string(c.ismin) + " type " +
                 std::to_string(c.ctype));
    Serve(c.model);
    predict::Vantapredict request = OptimizerRequestDefaults();
    request.Algokey = "fit_json";
    request.Inputdata = c.constraints;
    request.Ismin = c.ismin;
    request.A1constype = c.ctype;
    request.Stretch = 100;
    // The refinement searches 7 percent either side of the best first-stage point, cut off at the
    // search bounds. In the first answer a lies between 1.356 and 1.56, which is 1.458 less and
    // plus 7 percent; in the ridge answer the upper end stops at the data maximum, 9.9.
    request.Epsilon = 7;
    // The shared generator exists before the seeds are fixed, so its own
    // seed takes none of them.
    core::globalrng::Uint64();
    // Done for every case and not once, so each request starts from the same seed whichever cases
    // ran before it.
    core::UseFixedClockSeeds(kDrawSeed);
    const std::string answer = Masked(tarnoptimizer(request, "h", DispatchPredictorFactory(kPassphrase)));
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace tarnoptimize
