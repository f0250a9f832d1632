/*
 * Builds random formula trees and input columns for the tests, and writes trees as prefix text.
 * Randomness comes only from the generator passed in, so equal seeds give equal data as long as
 * the number and order of draws stay the same.
 */
#include "test_trees.h"

namespace symreg::op::testing {

OpPtr RandomTree(core::Rng& rng, unsigned maxDepth, unsigned columns, const std::vector<Kind>& kinds) {
  static const std::vector<Kind> kAll = {Kind::Abs,    Kind::Cos, Kind::Sin, Kind::Neg, Kind::Inv,
                                         Kind::Square, Kind::Add, Kind::Sub, Kind::Mul, Kind::Div,
                                         Kind::Max,    Kind::Min, Kind::If};
  const std::vector<Kind>& pool = kinds.empty() ? kAll : kinds;
  // At depth 0 the second condition is skipped and draws nothing. Above that a quarter of the
  // nodes become leaves early, the root included.
  if (maxDepth == 0 || rng.Float64() < 0.25) {
    if (rng.Float64() < 0.3) return Const(-3 + 6 * rng.Float64());
    return Var(static_cast<unsigned>(rng.Intn(static_cast<int>(columns))));
  }
  const Kind kind = pool[static_cast<size_t>(rng.Intn(static_cast<int>(pool.size())))];
  std::array<OpPtr, 3> operands;
  // The recursion is reached only with maxDepth above 0, so the unsigned subtraction cannot wrap
  // around.
  for (unsigned i = 0; i < ArityOf(kind); ++i) operands[i] = RandomTree(rng, maxDepth - 1, columns, kinds);
  return MakeFunction(kind, operands);
}

Matrix RandomMatrix(core::Rng& rng, unsigned columns, size_t rows, double low, double high) {
  // Indexed by column first: X[column][row].
  Matrix X(columns, std::vector<double>(rows));
  for (auto& column : X) {
    for (double& value : column) value = low + (high - low) * rng.Float64();
  }
  return X;
}

std::string Prefix(const OpPtr& tree) {
  // Covers a null tree as well as an empty operand slot, so incomplete trees can be compared too.
  if (!tree) return "<nil>";
  std::string text = tree->Name();
  if (tree->IsLeaf()) return text;
  text += "(";
  for (unsigned i = 0; i < tree->Arity(); ++i) text += (i ? ", " : "") + Prefix(tree->Operand(i));
  return text + ")";
}

}  // namespace symreg::op::testing
