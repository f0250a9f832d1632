// Vectorised evaluation. Rows are processed in blocks small enough for the
// buffers of a whole tree to stay in the processor's cache: per block, each node
// makes one pass over its rows, writing into the block of its parent's output
// (first operand) or into one scratch block per tree level (further operands).
// A Var operand is read straight from its column instead of being copied.
// Nothing is allocated per node; the scratch space is per thread and reused.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gp/op/operator.h"

namespace symreg::op {
namespace {

constexpr size_t kBlockRows = 512;

struct Rows {
  const Matrix& X;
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
  if (node.kind() == Kind::Var) return rows.X[ColumnOf(node.Index())].data() + rows.begin;
  EvalBlock(node, rows, buffer, scratch);
  return buffer;
}

void EvalUnary(Kind kind, double* a, size_t n) {
  switch (kind) {
    case Kind::Abs:
      for (size_t i = 0; i < n; ++i) a[i] = std::fabs(a[i]);
      break;
    case Kind::Neg:
      for (size_t i = 0; i < n; ++i) a[i] = -a[i];
      break;
    case Kind::Inv:
      // Every row is divided (by 1 where the value is zero) and the quotient
      // chosen after, so the loop has no branch and runs several rows per
      // instruction; the values are those of dividing only where allowed.
      for (size_t i = 0; i < n; ++i) {
        const bool zero = a[i] == 0;
        const double quotient = 1.0 / (zero ? 1.0 : a[i]);
        a[i] = zero ? 1.0 : quotient;
      }
      break;
    case Kind::Square:
      for (size_t i = 0; i < n; ++i) a[i] = a[i] * a[i];
      break;
    case Kind::Sin:
      for (size_t i = 0; i < n; ++i) a[i] = std::sin(a[i]);
      break;
    case Kind::Cos:
      for (size_t i = 0; i < n; ++i) a[i] = std::cos(a[i]);
      break;
    default:
      break;
  }
}

// a[i] = a[i] (op) b[i]; a and b never overlap.
void EvalBinary(Kind kind, double* __restrict a, const double* __restrict b, size_t n) {
  switch (kind) {
    case Kind::Add:
      for (size_t i = 0; i < n; ++i) a[i] += b[i];
      break;
    case Kind::Sub:
      for (size_t i = 0; i < n; ++i) a[i] -= b[i];
      break;
    case Kind::Mul:
      for (size_t i = 0; i < n; ++i) a[i] *= b[i];
      break;
    case Kind::Div:
      // Division by an exact zero gives 1; a NaN divisor is not zero. Branch
      // free as for Inv.
      for (size_t i = 0; i < n; ++i) {
        const bool zero = b[i] == 0;
        const double quotient = a[i] / (zero ? 1.0 : b[i]);
        a[i] = zero ? 1.0 : quotient;
      }
      break;
    case Kind::Max:
      // b wins only when strictly larger, so a NaN on either side keeps a.
      for (size_t i = 0; i < n; ++i) a[i] = b[i] > a[i] ? b[i] : a[i];
      break;
    case Kind::Min:
      for (size_t i = 0; i < n; ++i) a[i] = b[i] < a[i] ? b[i] : a[i];
      break;
    default:
      break;
  }
}

void EvalBlock(const Operator& node, const Rows& rows, double* out, double* scratch) {
  const size_t n = rows.count;
  switch (node.Arity()) {
    case 0:
      if (node.kind() == Kind::Const) {
        std::fill(out, out + n, node.Value());
      } else {
        std::memcpy(out, rows.X[ColumnOf(node.Index())].data() + rows.begin, n * sizeof(double));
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

// Checks what the evaluation kernels take for granted.
core::Status CheckEvaluable(const Operator& node, const Matrix& X) {
  if (node.kind() == Kind::Var) {
    const unsigned column = ColumnOf(node.Index());
    if (column >= X.size()) {
      return core::Error("Variable x" + std::to_string(node.Index()) + " reads column " +
                         std::to_string(column) + " but the data has " + std::to_string(X.size()) +
                         " columns");
    }
  }
  for (unsigned i = 0; i < node.Arity(); ++i) {
    if (!node.Operand(i)) {
      return core::Error("Function '" + node.Name() + "' lacks operand " + std::to_string(i));
    }
    RETURN_IF_ERROR(CheckEvaluable(*node.Operand(i), X));
  }
  return core::Status::Ok();
}

core::Status CheckMatrix(const Matrix& X) {
  if (X.empty()) return core::Error("Cannot evaluate a formula on data without columns");
  for (size_t j = 1; j < X.size(); ++j) {
    if (X[j].size() != X[0].size()) {
      return core::Error("Column " + std::to_string(j) + " has " + std::to_string(X[j].size()) +
                         " rows but column 0 has " + std::to_string(X[0].size()));
    }
  }
  return core::Status::Ok();
}

}  // namespace

core::Status Operator::EvalInto(const Matrix& X, std::vector<double>& out) const {
  RETURN_IF_ERROR(CheckMatrix(X));
  RETURN_IF_ERROR(CheckEvaluable(*this, X));
  const size_t n = X[0].size();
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

core::Result<std::vector<double>> Operator::Eval(const Matrix& X) const {
  std::vector<double> out;
  RETURN_IF_ERROR(EvalInto(X, out));
  return out;
}

}  // namespace symreg::op
