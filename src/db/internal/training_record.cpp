/*
 * Turns a record's JSON payload into text entries for the store, and stored entries back into
 * indented JSON. Both directions replace unusable input with empty text or zero instead of
 * returning an error. Numbers are kept as text in the bucket, so they are formatted on the way in
 * and parsed again on the way out.
 */
#include "db/internal/training_record.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/json.h"
#include "core/numtext.h"

namespace tarndb::internal {
namespace {

using core::json::Json;

std::string TextMember(const Json& payload, const char* name) {
  auto it = payload.find(name);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string AccuracyText(const Json& payload) {
  auto it = payload.find("Forecastaccuracy");
  float accuracy = 0;
  if (it != payload.end() && it->is_number()) {
    double value = it->get<double>();
    // A number outside the 32-bit range cannot be held by the field; it counts as absent.
    if (std::fabs(value) <= std::numeric_limits<float>::max()) accuracy = static_cast<float>(value);
  }
  return core::FormatExponent32Upper(accuracy);
}

std::string DeployedText(const Json& payload) {
  auto it = payload.find("Deployed");
  if (it == payload.end()) return "0";
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
    return std::to_string(it->get<uint64_t>());
  // Other types end here: the text "1", true and 1.5 all give "0".
  return "0";
}

double ParseDouble(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  // The whole text must be a number: "0.8x" gives 0, although strtod alone would return 0.8, and
  // so does empty text.
  return end != begin && *end == '\0' ? value : 0;
}

int64_t ParseInt(const std::string& text) {
  int64_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts a minus sign but no plus, so "+1" is read as "1".
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Trailing characters ("12a") and values beyond 64 bits give 0.
  return ec == std::errc() && ptr == end ? value : 0;
}

}  // namespace

Entries TrainingRecordEntries(const std::string& payload) {
  Json members = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, broken JSON gives a discarded value. That, an array or a bare number is
  // replaced by an empty object, so the member lookups below work and every field takes its
  // default.
  if (!members.is_object()) members = Json::object();
  return {
      {"Algokey", TextMember(members, "Algokey")},
      {"Algo", TextMember(members, "Algo")},
      {"DependentVariable", TextMember(members, "DependentVariable")},
      {"Filename", TextMember(members, "Filename")},
      {"TestResultsFile", TextMember(members, "TestResultsFile")},
      {"Fieldnames", TextMember(members, "Fieldnames")},
      {"Forecastaccuracy", AccuracyText(members)},
      {"Deployed", DeployedText(members)},
      {"DeployedTo", TextMember(members, "DeployedTo")},
      {"Created", TextMember(members, "Created")},
  };
}

std::string TrainingRecordJson(const Entries& bucket) {
  Json record = Json::object();
  // All fields get a default first. A bucket lacking some keys still yields the full record, and
  // the contains() test below uses these members as the list of known keys.
  record["Algokey"] = "";
  record["Algo"] = "";
  record["DependentVariable"] = "";
  record["Forecastaccuracy"] = 0.0;
  record["Filename"] = "";
  record["Fieldnames"] = "";
  record["TestResultsFile"] = "";
  record["Deployed"] = 0;
  record["DeployedTo"] = "";
  record["Created"] = "";
  for (const auto& [key, value] : bucket) {
    if (key == "Forecastaccuracy") {
      record[key] = ParseDouble(value);
    } else if (key == "Deployed") {
      record[key] = ParseInt(value);
    } else if (record.contains(key)) {
      record[key] = value;
    }
  }
  return core::json::MarshalIndent(record, "", " ");
}

}  // namespace tarndb::internal
