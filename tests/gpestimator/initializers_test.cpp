#include <gtest/gtest.h>

#include <algorithm>

#include "gp/op/operator.h"
#include "gpestimator/initializers.h"

namespace {

using symreg::op::OpPtr;

// Height of every leaf below the root, shortest and longest.
struct Heights {
  unsigned shortest, longest;
};

Heights LeafHeights(const OpPtr& node) {
  if (node->IsLeaf()) return {0, 0};
  Heights h{~0u, 0};
  for (unsigned i = 0; i < node->Arity(); ++i) {
    const Heights child = LeafHeights(node->Operand(i));
    h.shortest = std::min(h.shortest, child.shortest + 1);
    h.longest = std::max(h.longest, child.longest + 1);
  }
  return h;
}

// Leaves are variables, functions alternate between two- and one-operand kinds
// so that the shapes vary.
symreg::NewOpFunc Maker() {
  return [](bool leaf, core::Rng& rng) -> OpPtr {
    if (leaf) return symreg::op::Var(0);
    return rng.Float64() < 0.5 ? symreg::op::MakeFunction(symreg::op::Kind::Add)
                               : symreg::op::MakeFunction(symreg::op::Kind::Neg);
  };
}

TEST(InitializersTest, FullTreesReachTheMaximumHeightOnEveryBranch) {
  core::Rng rng(7);
  for (unsigned height : {0u, 1u, 3u, 5u}) {
    const OpPtr tree = symreg::FullInit{}.Apply(1, height, Maker(), rng);
    const Heights h = LeafHeights(tree);
    EXPECT_EQ(h.shortest, height);
    EXPECT_EQ(h.longest, height);
  }
}

TEST(InitializersTest, GrowTreesStayBetweenTheHeights) {
  core::Rng rng(11);
  struct Case {
    double pLeaf;
    unsigned minHeight, maxHeight;
  };
  for (const Case& c : {Case{0.5, 2, 5}, Case{1.0, 3, 6}, Case{0.0, 1, 4}}) {
    for (int draw = 0; draw < 50; ++draw) {
      const Heights h = LeafHeights(symreg::GrowInit(c.pLeaf).Apply(c.minHeight, c.maxHeight, Maker(), rng));
      EXPECT_GE(h.shortest, c.minHeight);
      EXPECT_LE(h.longest, c.maxHeight);
      // With certain leaves the tree stops at the minimum height; without, it runs to the maximum.
      if (c.pLeaf == 1.0) {
        EXPECT_EQ(h.longest, c.minHeight);
      }
      if (c.pLeaf == 0.0) {
        EXPECT_EQ(h.shortest, c.maxHeight);
      }
    }
  }
}

TEST(InitializersTest, RampedHalfAndHalfChoosesTheMethodByPFull) {
  core::Rng rng(3);
  // PFull 1: full trees of one height from the range, every branch alike.
  std::vector<bool> seen(6, false);
  for (int draw = 0; draw < 200; ++draw) {
    const Heights h = LeafHeights(symreg::RampedHaldAndHalfInit(1.0, 0.5).Apply(2, 5, Maker(), rng));
    EXPECT_EQ(h.shortest, h.longest);
    ASSERT_GE(h.longest, 2u);
    ASSERT_LE(h.longest, 5u);
    seen[h.longest] = true;
  }
  for (unsigned height = 2; height <= 5; ++height) EXPECT_TRUE(seen[height]) << height;
  // PFull 0 with PLeaf 1: grow trees that stop at the minimum height.
  for (int draw = 0; draw < 20; ++draw) {
    const Heights h = LeafHeights(symreg::RampedHaldAndHalfInit(0.0, 1.0).Apply(2, 5, Maker(), rng));
    EXPECT_EQ(h.longest, 2u);
  }
}

}  // namespace
