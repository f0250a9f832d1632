// The generational model: every offspring is a tournament winner's clone that
// is mutated with probability PMutate, else crossed with a second winner with
// probability PCrossover, else kept as it is. The offspring replace the whole
// population; the best individuals survive through the hall of fame.
#pragma once

#include <memory>

#include "breed/plugins.h"

namespace breed {

struct GenerationalModel : Model {
  std::shared_ptr<const ::breed::Selector> Selector;
  double PMutate = 0;
  double PCrossover = 0;

  core::Status Apply(Population& population) const override;
  // Fails only when no selector is set.
  core::Status Validate() const override;
};

}  // namespace breed
