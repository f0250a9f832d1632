#include "gpestimator/polish_objective.h"

#include <array>
#include <limits>
#include <map>

#include "gp/op/tree.h"
#include "gpestimator/gp.h"

namespace symreg {
namespace {

bool ContainsConst(const op::Operator& node) {
  if (node.kind() == op::Kind::Const) return true;
  for (unsigned i = 0; i < node.Arity(); ++i) {
    if (node.Operand(i) && ContainsConst(*node.Operand(i))) return true;
  }
  return false;
}

// Whether a Var reads a column beyond the inputs (the program then fails to
// evaluate; extra columns must not turn that into a reading).
bool ReadsMissingColumn(const op::OpPtr& tree, size_t columns) {
  return op::Count(tree, [columns](const op::OpPtr& node) {
           return node->kind() == op::Kind::Var && op::ColumnOf(node->Index()) >= columns;
         }) > 0;
}

class Reducer {
 public:
  Reducer(const op::Matrix& X, op::Matrix& columns) : X_(X), columns_(columns) {}

  // The node with each largest constant-free subtree below it (leaves apart,
  // which evaluate as fast as a column read) replaced by a Var over its values.
  op::OpPtr Reduce(const op::OpPtr& node) {
    if (!node || node->IsLeaf()) return node;
    if (!ContainsConst(*node)) return Cached(node);
    std::array<op::OpPtr, 3> operands;
    bool changed = false;
    for (unsigned i = 0; i < node->Arity(); ++i) {
      operands[i] = Reduce(node->Operand(i));
      changed = changed || operands[i] != node->Operand(i);
    }
    return changed ? op::MakeNode(node->kind(), node->Value(), node->Index(), operands) : node;
  }

  size_t Count() const { return columns_by_node_.size(); }

 private:
  op::OpPtr Cached(const op::OpPtr& node) {
    const auto known = columns_by_node_.find(node.get());
    if (known != columns_by_node_.end()) return op::Var(known->second);
    core::Result<std::vector<double>> values = node->Eval(X_);
    // A subtree that cannot be evaluated stays, so that every point fails as before.
    if (!values.ok()) return node;
    const auto index = static_cast<unsigned>(columns_.size());
    columns_.push_back(std::move(*values));
    columns_by_node_.emplace(node.get(), index);
    return op::Var(index);
  }

  const op::Matrix& X_;
  op::Matrix& columns_;
  std::map<const op::Operator*, unsigned> columns_by_node_;
};

}  // namespace

PolishObjective::PolishObjective(const Program& program)
    : program_(program), reduced_(program.Op), nodes_(op::Size(program.Op)) {
  if (!program.Op || !program.GP || !program.GP->X || program.GP->X->empty()) return;
  if (ReadsMissingColumn(program.Op, program.GP->X->size())) return;
  op::Matrix columns = *program.GP->X;
  // Var 1 reads column 0, so precomputed columns start at index 2 at least.
  while (columns.size() < 2) columns.push_back(columns.front());
  Reducer reducer(*program.GP->X, columns);
  op::OpPtr reduced = reducer.Reduce(program.Op);
  if (reducer.Count() == 0) return;
  reduced_ = std::move(reduced);
  columns_ = std::move(columns);
  cached_ = reducer.Count();
}

const op::Matrix& PolishObjective::Inputs() const {
  static const op::Matrix kNoData;
  if (cached_ > 0) return columns_;
  return program_.GP && program_.GP->X ? *program_.GP->X : kNoData;
}

double PolishObjective::operator()(const std::vector<double>& constants) const {
  if (!reduced_) return std::numeric_limits<double>::infinity();
  const op::OpPtr tree = op::SetConsts(reduced_, constants);
  const core::Result<double> value = program_.FitnessOf(*tree, Inputs(), nodes_);
  return value.ok() ? *value : std::numeric_limits<double>::infinity();
}

}  // namespace symreg
