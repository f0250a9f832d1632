#include "train/training_common.h"

#include <fmt/format.h>

namespace train {

std::optional<std::string> ModelrunsProblem(int64_t modelruns) {
  if (modelruns >= kMinModelruns && modelruns <= kMaxModelruns) return std::nullopt;
  return fmt::format("modelruns must be between {} and {}, not {}", kMinModelruns, kMaxModelruns, modelruns);
}

}  // namespace train
