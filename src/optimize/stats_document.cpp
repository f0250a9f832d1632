/*
 * Parses, edits and re-encodes the statistics document. checkconstraints passes its result string
 * through setjson once per bound, so every edit works on the outcome of the ones before it, and a
 * later item for the same variable wins. DescriptiveStats and Constraints are tied together by
 * position alone: the name is looked up in the first and the bound is written at the same index in
 * the second.
 */
#include "optimize/stats_document.h"

#include "core/console.h"
#include "optimize/decimal.h"

namespace tarnoptimize {
core::Result<nlohmann::json> ParseStatsDocument(const std::string& doc) {
  nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, bad syntax yields a discarded value, which is not an object either, so
  // one test covers both cases.
  if (!parsed.is_object()) return core::Error("invalid json");
  return parsed;
}

std::string EncodeStatsDocument(const nlohmann::json& doc) {
  // Going through the text keeps the sorted member order in the ordered form
  // the service's writer takes.
  return core::json::Marshal(core::json::Json::parse(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::string checkconstraints(const std::string& constraints, const std::string& doc) {
  auto parsed = ParseStatsDocument(doc);
  if (!parsed.ok()) {
    console::ErrorShort("checkconstraints Cannot parse json");
    return doc;
  }
  // Encoding before the loop gives the re-encoded form even when no item applies.
  std::string result = EncodeStatsDocument(*parsed);
  for (const std::string& item : SplitText(constraints, ',')) {
    std::vector<std::string> parts = SplitText(item, ':');
    // "x1:0.5:none" splits into three parts and sets only Min.
    if (parts.size() != 3) continue;
    const std::string& name = parts[0];
    if (parts[1] != "none" && !parts[1].empty()) result = setjson(result, name, "Min", parts[1]);
    if (parts[2] != "none" && !parts[2].empty()) result = setjson(result, name, "Max", parts[2]);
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
      // value() throws on anything but an object, hence the type test first. An entry without
      // Variable reads as null and equals no name.
      if (!entry.is_object() || entry.value("Variable", nlohmann::json()) != name) continue;
      if (position < bounds->size() && (*bounds)[position].is_object()) {
        (*bounds)[position][key] = DecimalOrZero(value);
      }
      break;
    }
  }
  return EncodeStatsDocument(json);
}

}  // namespace tarnoptimize
