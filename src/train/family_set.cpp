/*
 * Turns the families text of a request or of the service setting into a FamilySet and back;
 * matching is exact, so "All" is refused.
 */
#include "train/family_set.h"

#include <string>

namespace train {

core::Result<FamilySet> ParseFamilySet(std::string_view text) {
  if (text == "spec") return FamilySet::kSpec;
  if (text == "all") return FamilySet::kAll;
  // At most 64 bytes of the refused value are quoted, however long it is.
  return core::Error("families must be spec or all, not \"" + std::string(text.substr(0, 64)) + "\"");
}

const char* FamilySetName(FamilySet set) { return set == FamilySet::kAll ? "all" : "spec"; }

core::Result<FamilySet> ChosenFamilySet(std::string_view requested, std::string_view setting) {
  // A wrong request value is an error; it does not fall back to the setting.
  if (!requested.empty()) return ParseFamilySet(requested);
  if (setting.empty()) return FamilySet::kSpec;
  return ParseFamilySet(setting);
}

}  // namespace train
