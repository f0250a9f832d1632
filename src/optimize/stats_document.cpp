/*
 * Keeps the bounds of a JSON statistics document in step with a constraint list. The document
 * travels as text: each change parses it, edits one bound and encodes it again. Variables and
 * bounds sit in two separate arrays, "DescriptiveStats" and "Constraints", linked only by
 * position, so a name is first turned into an index and the index then picks the bound. The
 * constraint pass also tracks the current bounds in memory, so that each item is judged against
 * what earlier items left.
 */
#include "optimize/stats_document.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/blanks.h"
#include "core/console.h"
#include "core/numtext.h"
#include "core/textcase.h"
#include "optimize/decimal.h"

namespace tarnoptimize {
core::Result<nlohmann::json> ParseStatsDocument(const std::string& doc) {
  // With exceptions off, malformed text gives a discarded value, which is not an object, so syntax
  // errors and valid non-objects such as "[1]" take the same error path.
  nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return core::Error("invalid json");
  return parsed;
}

// Invalid UTF-8 in a string is replaced, where the default handler would make dump throw.
std::string EncodeStatsDocument(const nlohmann::json& doc) {
  // Going through the text keeps the sorted member order in the ordered form
  // the service's writer takes.
  return core::json::Marshal(core::json::Json::parse(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The variables in "DescriptiveStats" order; a variable without a name text
// is an empty name.
std::vector<std::string> VariableNames(const nlohmann::json& doc) {
  std::vector<std::string> names;
  const auto stats = doc.find("DescriptiveStats");
  if (stats == doc.end() || !stats->is_array()) return names;
  for (const nlohmann::json& entry : *stats) {
    const auto name = entry.is_object() ? entry.find("Variable") : entry.end();
    // An entry without a usable name still takes a slot; skipping it would shift later names away
    // from their "Constraints" entries.
    names.push_back(entry.is_object() && name != entry.end() && name->is_string() ? name->get<std::string>() : "");
  }
  return names;
}

// The "Constraints" bound key of the variable at position, when it is a number.
std::optional<double> BoundAt(const nlohmann::json& doc, size_t position, const char* key) {
  const auto bounds = doc.find("Constraints");
  if (bounds == doc.end() || !bounds->is_array() || position >= bounds->size()) return std::nullopt;
  const nlohmann::json& entry = (*bounds)[position];
  // The key is tested before it is read, since operator[] on a const object requires that the key
  // exists.
  if (!entry.is_object() || !entry.contains(key) || !entry[key].is_number()) return std::nullopt;
  return entry[key].get<double>();
}

void WarnConstraint(const std::string& item, const std::string& why) {
  console::WarnShort("checkconstraints - constraint \"" + item + "\" " + why);
}

// A bound the item sets, read as setjson reads it: a value that is not a
// number counts as 0, and the console says so.
double SetBound(const std::string& item, const char* which, std::string_view value) {
  double bound = 0;
  if (!ParseDecimal(value, &bound)) {
    WarnConstraint(item, std::string("reads its ") + which + " \"" + std::string(value) +
                             "\" as 0: it is not a number");
  }
  return bound;
}

}  // namespace

std::string checkconstraints(const std::string& constraints, const std::string& doc) {
  auto parsed = ParseStatsDocument(doc);
  if (!parsed.ok()) {
    console::ErrorShort("checkconstraints Cannot parse json");
    return doc;
  }
  // Encoding up front means the result has the re-encoded form even when no item changes a bound.
  std::string result = EncodeStatsDocument(*parsed);
  const std::vector<std::string> names = VariableNames(*parsed);
  // Each variable's bounds as the items so far left them.
  std::vector<std::optional<double>> mins, maxs;
  for (size_t position = 0; position < names.size(); ++position) {
    mins.push_back(BoundAt(*parsed, position, "Min"));
    maxs.push_back(BoundAt(*parsed, position, "Max"));
  }
  // Items apply in order. After "x1:0:5,x1:none:3" x1 has min 0 and max 3: the second item keeps
  // the 0 and overwrites the 5. A following "x1:4:none" is ignored, because 4 lies above the 3 now
  // in force.
  for (const std::string& item : SplitText(constraints, ',')) {
    const std::string_view whole = core::WithoutBlanks(item);
    if (whole.empty() || whole == "Best") continue;
    const std::vector<std::string> parts = SplitText(whole, ':');
    if (parts.size() != 3) {
      WarnConstraint(item, "is ignored: a constraint is name:min:max (none or empty keeps a bound)");
      continue;
    }
    const std::string_view name = core::WithoutBlanks(parts[0]);
    const size_t position = core::FindName(names, name);
    if (position == names.size()) {
      WarnConstraint(item, "is ignored: no variable is named " + std::string(name) + "; the variables are " +
                               Joined(names));
      continue;
    }
    const std::string_view min = core::WithoutBlanks(parts[1]);
    const std::string_view max = core::WithoutBlanks(parts[2]);
    const bool sets_min = !min.empty() && min != "none";
    const bool sets_max = !max.empty() && max != "none";
    // A side the item leaves alone takes the bound in force, so a new min is also checked against
    // an existing max. A side with no known bound skips the check.
    std::optional<double> low = sets_min ? SetBound(item, "min", min) : mins[position];
    std::optional<double> high = sets_max ? SetBound(item, "max", max) : maxs[position];
    if (low && high && *low > *high) {
      WarnConstraint(item, "is ignored: its min " + core::FormatV(*low) + " lies above its max " +
                               core::FormatV(*high));
      continue;
    }
    // Passes the document's own spelling of the name, because setjson compares names exactly. Both
    // writes come after the check, so an ignored item changes neither bound.
    if (sets_min) result = setjson(result, names[position], "Min", std::string(min));
    if (sets_max) result = setjson(result, names[position], "Max", std::string(max));
    // Later items for the same variable are compared with these values, so they must follow what
    // was just written.
    mins[position] = low;
    maxs[position] = high;
  }
  return result;
}

std::string setjson(const std::string& doc, const std::string& name, const std::string& key,
                    const std::string& value) {
  auto parsed = ParseStatsDocument(doc);
  if (!parsed.ok()) return doc;
  nlohmann::json& json = *parsed;
  const auto stats = json.find("DescriptiveStats");
  const auto bounds = json.find("Constraints");
  if (stats != json.end() && stats->is_array() && bounds != json.end() && bounds->is_array()) {
    for (size_t position = 0; position < stats->size(); ++position) {
      const nlohmann::json& entry = (*stats)[position];
      // A missing "Variable" reads as null, which equals no string, so such an entry is passed
      // over.
      if (!entry.is_object() || entry.value("Variable", nlohmann::json()) != name) continue;
      if (position < bounds->size() && (*bounds)[position].is_object()) {
        (*bounds)[position][key] = DecimalOrZero(value);
      }
      // The search ends at the first match even when that position has no "Constraints" object;
      // the document is then only re-encoded.
      break;
    }
  }
  return EncodeStatsDocument(json);
}

}  // namespace tarnoptimize
