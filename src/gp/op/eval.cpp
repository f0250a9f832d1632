// Vectorised evaluation. Rows are processed in blocks small enough for the
// buffers of a whole tree to stay in the processor's cache: per block, each node
// makes one pass over its rows, writing into the block of its parent's output
// (first operand) or into one scratch block per tree level (further operands).
// A Var operand is read straight from its column instead of being copied.
// Nothing is allocated per node; the scratch space is per thread and reused.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gp/op/kernels.h"
#include "gp/op/operator.h"

namespace symreg::op {
namespace {

constexpr size_t kBlockRows = 512;

struct Rows {
  const ColumnView& X;
  size_t begin;
  size_t count;
};

// Scratch blocks needed below a node's own output block.
size_t ScratchBlocks(const Operator& node) {
  switch (node.Arity()) {
    case 1:
      return ScratchBlocks(*node.Operand(0));
    case 2:
      return std::max(ScratchBlocks(*node.Operand(0)), 1 + ScratchBlocks(*node.Operand(1)));
    case 3:
      return std::max({ScratchBlocks(*node.Operand(1)), 1 + ScratchBlocks(*node.Operand(2)),
                       2 + ScratchBlocks(*node.Operand(0))});
    default:
      return 0;
  }
}

void EvalBlock(const Operator& node, const Rows& rows, double* out, double* scratch);

// The values of an operand for the block: a Var's column directly, otherwise
// the operand evaluated into buffer.
const double* OperandValues(const Operator& node, const Rows& rows, double* buffer, double* scratch) {
  if (node.kind() == Kind::Var) return rows.X.columns[ColumnOf(node.Index())] + rows.begin;
  EvalBlock(node, rows, buffer, scratch);
  return buffer;
}

void EvalBlock(const Operator& node, const Rows& rows, double* out, double* scratch) {
  const size_t n = rows.count;
  switch (node.Arity()) {
    case 0:
      if (node.kind() == Kind::Const) {
        std::fill(out, out + n, node.Value());
      } else {
        std::memcpy(out, rows.X.columns[ColumnOf(node.Index())] + rows.begin, n * sizeof(double));
      }
      return;
    case 1:
      EvalBlock(*node.Operand(0), rows, out, scratch);
      EvalUnary(node.kind(), out, n);
      return;
    case 2: {
      EvalBlock(*node.Operand(0), rows, out, scratch);
      const double* right = OperandValues(*node.Operand(1), rows, scratch, scratch + kBlockRows);
      EvalBinary(node.kind(), out, right, n);
      return;
    }
    case 3: {
      // If: Lower, where Condition > 0 Upper; a condition of 0 or NaN keeps Lower.
      EvalBlock(*node.Operand(1), rows, out, scratch);
      const double* upper = OperandValues(*node.Operand(2), rows, scratch, scratch + kBlockRows);
      const double* condition =
          OperandValues(*node.Operand(0), rows, scratch + kBlockRows, scratch + 2 * kBlockRows);
      for (size_t i = 0; i < n; ++i) out[i] = condition[i] > 0 ? upper[i] : out[i];
      return;
    }
    default:
      return;
  }
}

core::Status MissingOperand(const Operator& node, unsigned i) {
  return core::Error("Function '" + node.Name() + "' lacks operand " + std::to_string(i));
}

core::Status ColumnBeyondData(const Operator& node, size_t columns) {
  return core::Error("Variable x" + std::to_string(node.Index()) + " reads column " +
                     std::to_string(ColumnOf(node.Index())) + " but the data has " + std::to_string(columns) +
                     " columns");
}

// One row's value, with the kernels of the blocks applied to that one row, so
// that it is the value the block evaluation gives for the row. Checks as it
// goes, operands in order, so that a tree that cannot be evaluated fails
// with the failure CheckEvaluable finds first; *failure is then set and the
// value means nothing.
double EvalOne(const Operator& node, const std::vector<double>& row, core::Status* failure) {
  const unsigned arity = node.Arity();
  if (arity == 0) {
    if (node.kind() == Kind::Const) return node.Value();
    const unsigned column = ColumnOf(node.Index());
    if (column >= row.size()) {
      *failure = ColumnBeyondData(node, row.size());
      return 0;
    }
    return row[column];
  }
  double values[3] = {0, 0, 0};
  for (unsigned i = 0; i < arity && i < 3; ++i) {
    const OpPtr& operand = node.Operand(i);
    if (!operand) {
      *failure = MissingOperand(node, i);
      return 0;
    }
    values[i] = EvalOne(*operand, row, failure);
    if (!failure->ok()) return 0;
  }
  switch (arity) {
    case 1:
      EvalUnary(node.kind(), &values[0], 1);
      return values[0];
    case 2:
      EvalBinary(node.kind(), &values[0], &values[1], 1);
      return values[0];
    case 3:  // If: Lower, where Condition > 0 Upper
      return values[0] > 0 ? values[2] : values[1];
    default:  // no kind has more operands
      return 0;
  }
}

// Checks what the evaluation kernels take for granted, for data of that many
// columns.
core::Status CheckEvaluable(const Operator& node, size_t columns) {
  if (node.kind() == Kind::Var && ColumnOf(node.Index()) >= columns) return ColumnBeyondData(node, columns);
  for (unsigned i = 0; i < node.Arity(); ++i) {
    if (!node.Operand(i)) return MissingOperand(node, i);
    RETURN_IF_ERROR(CheckEvaluable(*node.Operand(i), columns));
  }
  return core::Status::Ok();
}

constexpr char kNoColumns[] = "Cannot evaluate a formula on data without columns";

core::Status CheckMatrix(const Matrix& X) {
  if (X.empty()) return core::Error(kNoColumns);
  for (size_t j = 1; j < X.size(); ++j) {
    if (X[j].size() != X[0].size()) {
      return core::Error("Column " + std::to_string(j) + " has " + std::to_string(X[j].size()) +
                         " rows but column 0 has " + std::to_string(X[0].size()));
    }
  }
  return core::Status::Ok();
}

}  // namespace

core::Result<ColumnView> ViewOf(const Matrix& X) {
  RETURN_IF_ERROR(CheckMatrix(X));
  ColumnView view;
  view.columns.reserve(X.size());
  for (const std::vector<double>& column : X) view.columns.push_back(column.data());
  view.rows = X[0].size();
  return view;
}

core::Status Operator::EvalInto(const Matrix& X, std::vector<double>& out) const {
  ASSIGN_OR_RETURN(const ColumnView view, ViewOf(X));
  return EvalInto(view, out);
}

core::Status Operator::EvalInto(const ColumnView& X, std::vector<double>& out) const {
  if (X.columns.empty()) return core::Error(kNoColumns);
  RETURN_IF_ERROR(CheckEvaluable(*this, X.columns.size()));
  const size_t n = X.rows;
  out.resize(n);
  thread_local std::vector<double> scratch;
  const size_t needed = ScratchBlocks(*this) * kBlockRows;
  if (scratch.size() < needed) scratch.resize(needed);
  for (size_t begin = 0; begin < n; begin += kBlockRows) {
    const Rows rows{X, begin, std::min(kBlockRows, n - begin)};
    EvalBlock(*this, rows, out.data() + begin, scratch.data());
  }
  return core::Status::Ok();
}

core::Result<double> Operator::EvalRow(const std::vector<double>& row) const {
  if (row.empty()) return core::Error(kNoColumns);
  core::Status failure = core::Status::Ok();
  const double value = EvalOne(*this, row, &failure);
  if (!failure.ok()) return failure;
  return value;
}

core::Result<std::vector<double>> Operator::Eval(const Matrix& X) const {
  std::vector<double> out;
  RETURN_IF_ERROR(EvalInto(X, out));
  return out;
}

}  // namespace symreg::op
