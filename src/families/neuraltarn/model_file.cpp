/*
 * Stores a trained network as a sealed dump and, beside it, a plain-text file with its accuracy
 * and tuning values. Training reads the plain-text file first, to centre its search on the stored
 * values, and writes the network before that file. Opening a network unseals the dump and rebuilds
 * the network from it, for scoring the stored model or for prediction.
 */
#include "families/neuraltarn/model_file.h"

#include <fmt/printf.h>

#include <cmath>
#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
#include "families/familyio/familyio.h"
#include "modelfiles/sealed.h"
#include "nn/cortex/dump.h"

namespace neuraltarn {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Returns at least one field, even for empty text, because the remainder is pushed before the loop
// can end. The views are valid only while the text they were cut from lives.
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

core::Status writeProgram(const std::string& path, const cortex::Neural& net, const std::string& passphrase) {
  console::Info("writeProgram neuraltarn");
  auto text = net.Marshal();
  if (!text.ok()) {
    console::Error("writeProgram neuraltarn - " + text.message());
    return text.status();
  }
  // The sealing error's own text goes only to the console; the caller gets the fixed message
  // below. An encoding error, by contrast, is returned unchanged.
  if (core::Status sealed = modelfiles::EncryptFile(path, *text, passphrase); !sealed.ok()) {
    console::Error("writeProgram neuraltarn - " + sealed.message());
    return core::Error("Error: encrypting - nn");
  }
  return core::Status::Ok();
}

core::Result<cortex::Neural> readModel(const std::string& path, const std::string& passphrase) {
  auto text = modelfiles::DecryptFile(path, passphrase);
  if (!text.ok()) {
    console::Error("readModel neuraltarn - " + text.message());
    return text.status();
  }
  auto net = cortex::Unmarshal(*text);
  // Unsealing can succeed and still give text that is no network, so parsing has its own check,
  // and its message names the path.
  if (!net.ok()) {
    // Empty plaintext is what a damaged file or another passphrase gives.
    const std::string message = "model file " + path + " holds no network: " + net.message();
    console::Error("readModel neuraltarn - " + message);
    return core::Error(message);
  }
  return net;
}

core::Result<std::optional<StoredTuning>> readparams(const std::string& path) {
  auto content = core::ReadFile(path);
  // With nullopt, training draws its candidates from the fixed wide ranges instead of around
  // stored values.
  if (!content.ok()) return std::optional<StoredTuning>();
  std::string_view text = *content;
  const size_t lineEnd = text.find('\n');
  const std::vector<std::string_view> head = SplitComma(Trim(text.substr(0, lineEnd)));
  const auto mape = head.size() >= 2 ? familyio::ParseNumber(Trim(head[1])) : std::nullopt;
  if (!mape) return core::Error(fmt::sprintf("parameter file %s: no stored accuracy in its first line", path));

  // The tuning values are on the last line that holds anything.
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : Trim(text.substr(lineEnd + 1));
  // For "0.1,0.2\n0.3,0.4" the break is at index 7 and rest becomes "0.3,0.4". Without a break,
  // rest is already the single line wanted.
  const size_t lastBreak = rest.rfind('\n');
  if (lastBreak != std::string_view::npos) rest = rest.substr(lastBreak + 1);
  StoredTuning stored{*mape, {}};
  for (std::string_view field : SplitComma(rest)) {
    if (auto value = familyio::ParseNumber(Trim(field))) stored.values.push_back(*value);
  }
  // Must come before values[5] is read below. Numbers after the sixth are kept in the vector but
  // not used by training.
  if (stored.values.size() < 6) {
    return core::Error(
        fmt::sprintf("parameter file %s holds %d tuning values, 6 are needed", path, stored.values.size()));
  }
  const double hidden = stored.values[5];
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
  // bound also keeps later int conversions in range: training draws sizes up to 1.5 times this
  // value, at most 150000.
  if (!(hidden >= 1 && hidden <= kMaxHidden)) {
    return core::Error(fmt::sprintf("parameter file %s: hidden-layer size %s is not from 1 to %d", path,
                                    core::FormatV(hidden), kMaxHidden));
  }
  return std::optional<StoredTuning>(std::move(stored));
}

// Expects tuningLine in the order readparams returns the values, with the hidden size sixth. The
// accuracy keeps three decimals, so a later read gives the rounded figure.
core::Status storeparams(const std::string& path, double mape, const std::string& tuningLine) {
  console::Info("storeparams ");
  return core::WriteFileAtomic(path, fmt::sprintf("mape,%.3f\n", mape) + tuningLine, 0666);
}

}  // namespace neuraltarn
