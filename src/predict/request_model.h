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

// The parameters that name a stored model in a request.
struct ModelRequest {
  std::string Algokey;
  int Usedeploy = 0;
  int64_t Topicid = 0;
  std::string Fullpathtomodels;  // empty: the default models folder
  // As /vantapredict takes it ("0": a regression model, checked against its
  // target statistics); empty: chosen by the model's family (below).
  std::string Islogistic;
};

struct RequestedModel {
  AlgoRecordInfo info;
  const families::FamilyEntry* family = nullptr;
  std::string islogistic;    // as read: the request's, or the family's default
  bool probability = false;  // AnswersProbability
  double mean = 0;           // the target statistics (regression answers only)
  double deviation = 0;
};

// Reads the record of the request's key (in the default models folder when
// it names none). An empty Islogistic is "0" for a regression family's model
// and "1" for the classifiers'; with "0" the target statistics are read too.
// An error when the key names no readable record, a family no model of, or
// (with "0") statistics that are missing, not numbers or the "not read" marker.
core::Result<RequestedModel> ReadRequestedModel(const ModelRequest& request);

// The record's input names: its Fieldnames after the label column.
std::vector<std::string> InputNames(std::string_view fieldnames);

}  // namespace predict
