// Formula and boosting models: each formula tree node as one step, with the
// guarded division, inverse, maximum, minimum and condition the trees
// evaluate with (gp/op/kernels.h); a boosting model as the mean of the
// training targets less each round's step times its formula.
#include <cmath>
#include <unordered_map>

#include "core/json.h"
#include "export/model_code.h"
#include "families/symreg/model_file.h"
#include "gp/op/operator.h"
#include "gpboost/gradient_boosting.h"
#include "gpestimator/gp.h"
#include "gpestimator/program.h"
#include "modelfiles/sealed.h"

namespace modelexport {
namespace {

namespace op = symreg::op;

class TreeWriter {
 public:
  TreeWriter(Code& code, size_t inputs) : code_(code), inputs_(inputs) {}

  // The step of node's value; a node shared by several parents is written once.
  core::Result<size_t> Write(const op::OpPtr& node) {
    if (!node) return core::Error("the formula has a function without its operand");
    if (auto kept = written_.find(node.get()); kept != written_.end()) return kept->second;
    ASSIGN_OR_RETURN(const size_t step, WriteNode(*node));
    written_.emplace(node.get(), step);
    return step;
  }

 private:
  core::Result<size_t> WriteNode(const op::Operator& node) {
    std::vector<size_t> a;
    for (unsigned i = 0; i < node.Arity(); ++i) {
      ASSIGN_OR_RETURN(const size_t operand, Write(node.Operand(i)));
      a.push_back(operand);
    }
    switch (node.kind()) {
      case op::Kind::Const:
        return code_.Const(node.Value());
      case op::Kind::Var: {
        const unsigned column = op::ColumnOf(node.Index());
        if (column >= inputs_) {
          return core::Error("the formula reads input " + std::to_string(column + 1) + " of a model of " +
                             std::to_string(inputs_) + " inputs");
        }
        return code_.Input(column);
      }
      case op::Kind::Abs:
        return code_.Unary(Op::kAbs, a[0]);
      case op::Kind::Cos:
        return code_.Unary(Op::kCos, a[0]);
      case op::Kind::Sin:
        return code_.Unary(Op::kSin, a[0]);
      case op::Kind::Neg:
        return code_.Unary(Op::kNeg, a[0]);
      case op::Kind::Inv:  // 1 / a, and 1 where a is zero
        return code_.Select(code_.Binary(Op::kEqual, a[0], code_.Const(0)), code_.Const(1),
                            code_.Div(code_.Const(1), a[0]));
      case op::Kind::Square:
        return code_.Mul(a[0], a[0]);
      case op::Kind::Add:
        return code_.Add(a[0], a[1]);
      case op::Kind::Sub:
        return code_.Sub(a[0], a[1]);
      case op::Kind::Mul:
        return code_.Mul(a[0], a[1]);
      case op::Kind::Div:  // a / b, and 1 where b is an exact zero
        return code_.Select(code_.Binary(Op::kEqual, a[1], code_.Const(0)), code_.Const(1),
                            code_.Div(a[0], a[1]));
      case op::Kind::Max:  // b only when strictly larger
        return code_.Select(code_.Less(a[0], a[1]), a[1], a[0]);
      case op::Kind::Min:  // b only when strictly smaller
        return code_.Select(code_.Less(a[1], a[0]), a[1], a[0]);
      case op::Kind::If:  // lower, where the condition is above 0 upper
        return code_.Select(code_.Less(code_.Const(0), a[0]), a[2], a[1]);
    }
    return core::Error("the formula holds an operator that cannot be written");
  }

  Code& code_;
  size_t inputs_;
  std::unordered_map<const op::Operator*, size_t> written_;
};

// A program's value as its prediction of one row: a classifier's label
// (1 above 0) when its loss classifies.
core::Result<size_t> ProgramValue(Code& code, TreeWriter& writer, const symreg::Program& program) {
  if (!program.Op) return core::Error("the model holds a program without a formula");
  ASSIGN_OR_RETURN(const size_t y, writer.Write(program.Op));
  if (program.GP && program.GP->LossMetric && program.GP->LossMetric->Classification()) {
    return code.Select(code.Less(code.Const(0), y), code.Const(1), code.Const(0));
  }
  return y;
}

core::Result<Code> ProgramCode(const core::json::Json& model, size_t inputs) {
  symreg::Program program;
  RETURN_IF_ERROR(program.UnmarshalJSON(model));
  Code code;
  TreeWriter writer(code, inputs);
  ASSIGN_OR_RETURN(const size_t y, ProgramValue(code, writer, program));
  code.SetResult(y);
  return code;
}

core::Result<Code> BoostingCode(const core::json::Json& model, size_t inputs) {
  symreg::meta::GradientBoosting gb;
  RETURN_IF_ERROR(gb.UnmarshalJSON(model));
  if (gb.Steps.size() < gb.Programs.size())
    return core::Error("the boosting model has fewer steps than programs");
  for (const std::vector<unsigned>& used : gb.UsedCols) {
    if (!used.empty()) return core::Error("the boosting model reads chosen columns");
  }
  // YMean - sum of (LearningRate * Steps[i]) * program i.
  Code code;
  TreeWriter writer(code, inputs);
  size_t prediction = code.Const(gb.YMean);
  for (size_t i = 0; i < gb.Programs.size(); ++i) {
    ASSIGN_OR_RETURN(const size_t value, ProgramValue(code, writer, gb.Programs[i]));
    prediction = code.Sub(prediction, code.Mul(code.Const(gb.LearningRate * gb.Steps[i]), value));
  }
  if (gb.Loss && gb.Loss->Classification()) prediction = code.Sigmoid(prediction);
  code.SetResult(prediction);
  return code;
}

}  // namespace

core::Result<Code> FormulaCode(const StoredModelFile& file) {
  if (file.inputs == 0) return core::Error("a formula model needs at least one input");
  ASSIGN_OR_RETURN(const std::string plain, modelfiles::DecryptFile(file.path, file.passphrase));
  const core::json::Json envelope = core::json::Json::parse(plain, nullptr, /*allow_exceptions=*/false);
  if (!envelope.is_object() || !envelope.contains("flavor") || !envelope["flavor"].is_string() ||
      !envelope.contains("model")) {
    return core::Error("the model file does not hold a formula or boosting model");
  }
  const std::string flavor = envelope["flavor"].get<std::string>();
  if (flavor == symreg::kVanillaFlavor) return ProgramCode(envelope["model"], file.inputs);
  if (flavor == symreg::kBoostingFlavor) return BoostingCode(envelope["model"], file.inputs);
  return core::Error("the model file holds a model of the unknown flavor \"" + flavor + "\"");
}

}  // namespace modelexport
