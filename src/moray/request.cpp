/*
 * Holds the checks and small conversions applied to request values, each a function of its
 * arguments with no shared state. Refusals come back as a status or as ready JSON text, while
 * out-of-range numbers are replaced or clamped without an error.
 */
#include "moray/request.h"

#include <algorithm>
#include <limits>

#include "core/json.h"

namespace moraytraining {

bool MissingRequiredParameter(const MoraytrainingRequest& request) {
  return request.Produceto.empty() || request.Morayconfigfile.empty() || request.Companyname.empty() ||
         request.Consumerid.empty() || request.Producerid.empty();
}

int64_t CorrectSearchTuner(int64_t modelsearchtuner) {
  return modelsearchtuner > 100 || modelsearchtuner < 0 ? 80 : modelsearchtuner;
}

core::Status CheckConsumerId(const std::string& consumerid) {
  // A plain text search, so "a..b" is refused as well, while a single dot as in "a.b" passes.
  if (consumerid.find('/') != std::string::npos || consumerid.find('\\') != std::string::npos ||
      consumerid.find("..") != std::string::npos) {
    return core::Error("consumerid must be a plain file name without \"/\", \"\\\" or \"..\": " + consumerid);
  }
  return core::Status::Ok();
}

std::string UnsafeConsumerIdAnswer() {
  core::json::Json answer;
  answer["ERROR"] = "TARN consumerid must be a plain name without \"/\", \"\\\" or \"..\".";
  return core::json::Marshal(answer);
}

std::vector<int> PartitionList(int64_t partition, int64_t numpartition) {
  std::vector<int> partitions;
  // Only -1 means a range; -2, for example, goes on as a single partition number.
  if (partition != -1) {
    // A number beyond the partition range names no partition; clamping keeps it so.
    partitions.push_back(ClampToInt(partition));
    return partitions;
  }
  // The cast does not clamp, so it relies on numpartition having been bounded beforehand.
  for (int64_t p = 0; p < numpartition; ++p) partitions.push_back(static_cast<int>(p));
  return partitions;
}

int ClampToInt(int64_t value) {
  // Both limits are int64_t so the comparison happens before narrowing: 4294967297 becomes
  // 2147483647.
  constexpr int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value, kLow, kHigh));
}

std::string PartitionListText(const std::vector<int>& partitions) {
  std::string text = "[";
  for (size_t i = 0; i < partitions.size(); ++i) {
    if (i) text += ' ';
    text += std::to_string(partitions[i]);
  }
  return text + "]";
}

}  // namespace moraytraining
