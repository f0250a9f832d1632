#include "gpestimator/polish_objective.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <vector>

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

// The most subtrees one polish holds precomputed. Each holds a value per
// training row, and every candidate training at the same time polishes with
// its own: on many rows more of them cost more memory than their evaluation
// saves time. The largest are kept, as they save the most.
constexpr size_t kMaxCachedSubtrees = 2;

// The largest constant-free subtrees below node (leaves apart), each once,
// in pre-order.
void ConstantFreeSubtrees(const op::OpPtr& node, std::vector<const op::Operator*>& found) {
  if (!node || node->IsLeaf()) return;
  if (!ContainsConst(*node)) {
    if (std::find(found.begin(), found.end(), node.get()) == found.end()) found.push_back(node.get());
    return;
  }
  for (unsigned i = 0; i < node->Arity(); ++i) ConstantFreeSubtrees(node->Operand(i), found);
}

// The kMaxCachedSubtrees largest of them (the first in pre-order among equals).
std::set<const op::Operator*> SubtreesToCache(const op::OpPtr& tree) {
  std::vector<const op::Operator*> found;
  ConstantFreeSubtrees(tree, found);
  std::vector<std::pair<unsigned, size_t>> sizes;  // node count, place in found
  sizes.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) sizes.emplace_back(op::Size(found[i]->shared_from_this()), i);
  std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::set<const op::Operator*> chosen;
  for (size_t k = 0; k < sizes.size() && k < kMaxCachedSubtrees; ++k) chosen.insert(found[sizes[k].second]);
  return chosen;
}

class Reducer {
 public:
  // Precomputed columns are numbered from first on and held in columns.
  Reducer(const op::Matrix& X, size_t first, op::Matrix& columns, std::set<const op::Operator*> chosen)
      : X_(X), first_(first), columns_(columns), chosen_(std::move(chosen)) {}

  // The node with each chosen largest constant-free subtree below it
  // replaced by a Var over its values (the others are evaluated with the
  // rest of the tree, which gives the same values).
  op::OpPtr Reduce(const op::OpPtr& node) {
    if (!node || node->IsLeaf()) return node;
    if (!ContainsConst(*node)) return chosen_.count(node.get()) > 0 ? Cached(node) : node;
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
    const auto index = static_cast<unsigned>(first_ + columns_.size());
    columns_.push_back(std::move(*values));
    columns_by_node_.emplace(node.get(), index);
    return op::Var(index);
  }

  const op::Matrix& X_;
  size_t first_;
  op::Matrix& columns_;
  std::set<const op::Operator*> chosen_;
  std::map<const op::Operator*, unsigned> columns_by_node_;
};

}  // namespace

PolishObjective::PolishObjective(const Program& program)
    : program_(program), reduced_(program.Op), nodes_(op::Size(program.Op)) {
  if (!program.Op || !program.GP || !program.GP->X || program.GP->X->empty()) return;
  const op::Matrix& X = *program.GP->X;
  core::Result<op::ColumnView> view = op::ViewOf(X);
  if (!view.ok()) return;  // evaluating fails at every point, as the program's own fitness does
  inputs_ = std::move(*view);
  if (ReadsMissingColumn(program.Op, X.size())) return;
  // Var 1 reads column 0, so precomputed columns start at index 2 at least.
  const size_t first = std::max<size_t>(X.size(), 2);
  Reducer reducer(X, first, subtrees_, SubtreesToCache(program.Op));
  op::OpPtr reduced = reducer.Reduce(program.Op);
  if (reducer.Count() == 0) return;
  reduced_ = std::move(reduced);
  cached_ = reducer.Count();
  while (inputs_.columns.size() < first) inputs_.columns.push_back(inputs_.columns.front());
  for (const std::vector<double>& column : subtrees_) inputs_.columns.push_back(column.data());
}

double PolishObjective::operator()(const std::vector<double>& constants) const {
  if (!reduced_) return std::numeric_limits<double>::infinity();
  const op::OpPtr tree = op::SetConsts(reduced_, constants);
  const core::Result<double> value = program_.FitnessOf(*tree, inputs_, nodes_);
  return value.ok() ? *value : std::numeric_limits<double>::infinity();
}

}  // namespace symreg
