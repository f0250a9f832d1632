/*
 * Keeps a logistic model on disk as a sealed parameter list and a plain-text file with its
 * accuracy and tuning values. Saving encodes the list and then seals it; opening unseals and then
 * parses, printing an error for whichever step fails. The plain-text file is parsed through string
 * views into one loaded buffer, which stays alive until the numbers are copied out.
 */
#include "families/logisticregression/model_file.h"

#include <fmt/printf.h>

#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "families/familyio/familyio.h"
#include "mlkit/linear/theta_json.h"
#include "modelfiles/sealed.h"

namespace logisticregression {
namespace {

constexpr char kNoPathError[] =
    "ERROR: you just tried to restore your model from a file with no path! That's a no-no. Try it with a valid "
    "filepath";

// Blank text returns early because substr would throw on npos as its start. For " 0.5\r" first is
// 1 and last is 3, which leaves the 3 characters "0.5".
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// What follows the last comma is a field too: "a,,b" gives three fields, and empty text gives one
// empty field. The fields point into the caller's buffer, so it must outlive them.
std::vector<std::string_view> SplitComma(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return fields;
}

}  // namespace

core::Status WriteModel(const std::string& path, const std::vector<double>& theta, const std::string& passphrase) {
  // An encoding error returns here, before anything is sealed into path.
  ASSIGN_OR_RETURN(std::string text, linear::MarshalTheta(theta));
  return modelfiles::EncryptFile(path, text, passphrase);
}

core::Result<std::vector<double>> restoreFromFile(const std::string& path, const std::string& passphrase) {
  console::InfoShort("restoreFromFile");
  if (path.empty()) {
    console::ErrorShort("restoreFromFile no path");
    return core::Error(kNoPathError);
  }
  auto text = modelfiles::DecryptFile(path, passphrase);
  if (!text.ok()) {
    console::ErrorShort("restoreFromFile Logisticregression- " + text.message());
    return text.status();
  }
  auto theta = linear::UnmarshalTheta(*text);
  if (!theta.ok()) {
    // Empty plaintext is what a damaged file or another passphrase gives.
    const std::string message = "model file " + path + " holds no logistic model: " + theta.message();
    console::ErrorShort("restoreFromFile Logisticregression- " + message);
    return core::Error(message);
  }
  return theta;
}

core::Result<std::optional<StoredTuning>> readParams(const std::string& path) {
  auto content = core::ReadFile(path);
  // Any read failure becomes an ok result holding nullopt, so callers must test both the result
  // and the optional.
  if (!content.ok()) return std::optional<StoredTuning>();
  std::string_view text = *content;
  const size_t lineEnd = text.find('\n');
  const std::string_view first = Trim(text.substr(0, lineEnd));
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

  const std::vector<std::string_view> head = SplitComma(first);
  // "mape,0.812" yields 0.812. The size test keeps head[1] in range, and the word in the first
  // field is not checked.
  const auto mape = head.size() >= 2 ? familyio::ParseNumber(Trim(head[1])) : std::nullopt;
  if (!mape) return core::Error(fmt::sprintf("parameter file %s: no stored accuracy in its first line", path));

  // The tuning values are on the last line that holds anything.
  rest = Trim(rest);
  // rest was trimmed first, since a closing line end would otherwise make the last line empty.
  const size_t lastBreak = rest.rfind('\n');
  const std::string_view tuningLine = lastBreak == std::string_view::npos ? rest : rest.substr(lastBreak + 1);
  std::vector<double> values;
  for (std::string_view field : SplitComma(tuningLine)) {
    // An unparsable field is skipped, not stored as 0, so the count below covers numbers only.
    if (auto value = familyio::ParseNumber(Trim(field))) values.push_back(*value);
  }
  if (values.size() < 3) {
    return core::Error(
        fmt::sprintf("parameter file %s holds %d tuning values, 3 are needed", path, values.size()));
  }
  return std::optional<StoredTuning>(StoredTuning{*mape, values[0], values[1], values[2]});
}

// The accuracy is rounded, 0.81264 becoming "mape,0.813". The tuning line is appended after
// formatting, so it is never read as a format string.
core::Status storeParams(const std::string& path, double mape, const std::string& tuningLine) {
  return core::WriteFileAtomic(path, fmt::sprintf("mape,%.3f\n", mape) + tuningLine, 0666);
}

}  // namespace logisticregression
