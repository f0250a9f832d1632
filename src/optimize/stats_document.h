// The statistics document: per variable its descriptive statistics and its
// current bounds ("Constraints"), which the caller's constraint list and the
// search stages rewrite. Every rewrite re-encodes the document, so afterwards
// members stand in alphabetical order and numbers in shortest form.
#pragma once

#include <string>

#include "core/json.h"
#include "core/status.h"

namespace tarnoptimize {

// Parses doc as a JSON object (nlohmann::json keeps members sorted by name);
// an error when it is not one.
core::Result<nlohmann::json> ParseStatsDocument(const std::string& doc);

// The document in the service's JSON form, members in alphabetical order.
std::string EncodeStatsDocument(const nlohmann::json& doc);

// Applies a constraint list "name:min:max,..." to doc: each item with exactly
// two ":" sets the variable's "Min" and then its "Max"; "none" or an empty
// value keeps that bound, a value that is not a number counts as 0. Blanks
// around the item and its parts do not count, and the name picks its variable
// as training picks the dependent column (core::FindName). "Best" and empty
// items say nothing; every other item that cannot be used (not of the form
// name:min:max, no such variable, a min above the max) is ignored with a WARN
// line that says why, as is the reading of a bound as 0. A doc that is not a
// JSON object is reported and returned as it came.
std::string checkconstraints(const std::string& constraints, const std::string& doc);

// Sets key ("Min" or "Max") of the "Constraints" entry at the position of the
// first "DescriptiveStats" entry whose "Variable" is name, to value read as a
// number (0 when it does not read). A name matching no entry changes nothing.
// Returns the re-encoded document, or doc unchanged when it is not an object.
std::string setjson(const std::string& doc, const std::string& name, const std::string& key,
                    const std::string& value);

}  // namespace tarnoptimize
