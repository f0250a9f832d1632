// Which competition a training runs: the standard families alone ("spec",
// the default) or with the boosted trees ("all", train/extended_competition.h).
// A request's families parameter overrides the service's TARNFAMILIES setting.
#pragma once

#include <string_view>

#include "core/status.h"

namespace train {

enum class FamilySet { kSpec, kAll };

// "spec" or "all"; anything else is an error naming the value.
core::Result<FamilySet> ParseFamilySet(std::string_view text);
const char* FamilySetName(FamilySet set);
// The request's value when given, else the service's setting (empty: spec).
core::Result<FamilySet> ChosenFamilySet(std::string_view requested, std::string_view setting);

}  // namespace train
