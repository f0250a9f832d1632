// The common result of a model family's training entry: the family's error,
// the name of the model it leaves on disk and that model's accuracy on the test
// rows (the better of the new model and one stored by an earlier training).
#pragma once

#include <string>

#include "core/status.h"
#include "data/accuracy.h"

namespace algoutils {

struct FamilyResult {
  core::Status error;
  std::string model_name;
  double accuracy = kNoAccuracy;
  int runs = 0;  // configurations tried, where a family reports it
};

// The common result of a prediction entry.
struct PredictionResult {
  core::Status error;
  double prediction = -1;
};


}  // namespace algoutils
