// Tree makers: how the estimator grows a new random formula between a minimum
// and a maximum height. newOp supplies the nodes (a leaf when asked for one, a
// function with empty operands otherwise); the makers only decide the shape.
#pragma once

#include <functional>

#include "core/random.h"
#include "gp/op/operator.h"

namespace symreg {

// newOp(leaf, rng): a new leaf when leaf is true, else a new function whose
// operands the tree maker fills in.
using NewOpFunc = std::function<op::OpPtr(bool leaf, core::Rng& rng)>;

class Initializer {
 public:
  virtual ~Initializer() = default;
  virtual op::OpPtr Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp,
                          core::Rng& rng) const = 0;
};

// Every branch reaches exactly maxHeight (minHeight is not used).
struct FullInit final : Initializer {
  op::OpPtr Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp, core::Rng& rng) const override;
};

// Functions down to minHeight, then each node is a leaf with probability PLeaf;
// a leaf at maxHeight at the latest.
struct GrowInit final : Initializer {
  double PLeaf = 0;

  GrowInit() = default;
  explicit GrowInit(double pLeaf) : PLeaf(pLeaf) {}
  op::OpPtr Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp, core::Rng& rng) const override;
};

// With probability PFull a full tree of a height drawn uniformly in
// minHeight..maxHeight, else a grow tree.
struct RampedHaldAndHalfInit final : Initializer {
  double PFull = 0;
  ::symreg::FullInit FullInit;
  ::symreg::GrowInit GrowInit;

  RampedHaldAndHalfInit() = default;
  RampedHaldAndHalfInit(double pFull, double pLeaf) : PFull(pFull), GrowInit(pLeaf) {}
  op::OpPtr Apply(unsigned minHeight, unsigned maxHeight, const NewOpFunc& newOp, core::Rng& rng) const override;
};

}  // namespace symreg
