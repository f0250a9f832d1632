/*
 * Grows random trees from the root down. Each maker asks newOp for a node, and WithOperands fills
 * the operands by calling Apply again with one level less to go, so height 0 ends every branch in
 * a leaf. The ramped maker picks one of the other two per tree.
 */
#include "gpestimator/initializers.h"

namespace symreg {
namespace {

// Fills the operands of a fresh function node, each made by makeOperand.
template <typename MakeOperand>
op::OpPtr WithOperands(op::OpPtr node, MakeOperand makeOperand) {
  for (unsigned i = 0; i < node->Arity(); ++i) node = node->SetOperand(i, makeOperand());
  return node;
}

}  // namespace

op::OpPtr FullInit::Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp, core::Rng& rng) const {
  if (maxHeight == 0) return newOp(true, rng);
  return WithOperands(newOp(false, rng), [&] { return Apply(minHeight, maxHeight - 1, newOp, rng); });
}

op::OpPtr GrowInit::Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp, core::Rng& rng) const {
  if (maxHeight == 0) return newOp(true, rng);
  if (minHeight == 0 && rng.Float64() < PLeaf) return newOp(true, rng);
  // Stays at 0 because heights are unsigned: 0 - 1 would wrap to a huge minimum and rule out early
  // leaves further down.
  const unsigned lower = minHeight == 0 ? 0 : minHeight - 1;
  return WithOperands(newOp(false, rng), [&] { return Apply(lower, maxHeight - 1, newOp, rng); });
}

op::OpPtr RampedHaldAndHalfInit::Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp,
                                       core::Rng& rng) const {
  if (rng.Float64() < PFull) {
    unsigned height = minHeight;
    // The + 1 makes maxHeight reachable: for 3..7, Intn(5) adds 0 to 4.
    if (maxHeight > minHeight) height += static_cast<unsigned>(rng.Intn(static_cast<int>(maxHeight - minHeight + 1)));
    return FullInit.Apply(height, height, newOp, rng);
  }
  return GrowInit.Apply(minHeight, maxHeight, newOp, rng);
}

}  // namespace symreg
