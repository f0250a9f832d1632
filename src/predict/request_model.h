// The stored model a request names, read for the endpoints that serve many
// rows or the model itself: its record, its family, whether it answers
// probabilities and, for a regression model, its target statistics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "families/registry/family_registry.h"
#include "predict/record_reader.h"

namespace predict {

struct RequestedModel {
  AlgoRecordInfo info;
  const families::FamilyEntry* family = nullptr;
  std::string islogistic;    // as read: the request's, or the family's default
  bool probability = false;  // AnswersProbability
  double mean = 0;           // the target statistics (regression answers only)
  double deviation = 0;
};

// Reads the key's record in models_folder. An empty islogistic is "0" for a
// regression family's model and "1" for the classifiers'; with "0" the target
// statistics are read too. An error when the key names no readable record, a
// family no model of, or (with "0") statistics that are missing, not numbers
// or the "not read" marker.
core::Result<RequestedModel> ReadRequestedModel(const std::string& algokey, int usedeploy, int64_t topicid,
                                                const std::string& models_folder, std::string islogistic);

// The record's input names: its Fieldnames after the label column.
std::vector<std::string> InputNames(std::string_view fieldnames);

}  // namespace predict
