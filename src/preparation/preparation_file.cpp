/*
 * Keeps a preparation as an encrypted JSON file beside its model. Writing turns the columns into
 * text and seals it; reading opens the file with the passphrase and checks the text member by
 * member before building the columns. The conversion to and from text touches no file, and the two
 * directions must agree on member names, kind words and version. A file that does not exist is a
 * normal outcome for reading and for removal.
 */
#include "preparation/preparation_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/json.h"
#include "core/syserror.h"
#include "modelfiles/names.h"
#include "modelfiles/sealed.h"

namespace preparation {
namespace {

// These words are stored in the files, so changing one makes files already written fail with an
// unknown Kind.
constexpr char kNumeric[] = "numeric";
constexpr char kCategorical[] = "categorical";

// why continues the sentence "the preparation ...", so callers pass its remainder.
core::Status Damaged(const std::string& why) {
  return core::DataLossError("the preparation " + why);
}

// Each member's type is tested before its value is taken, since the JSON library throws on a
// mismatch. Name comes first so that later errors can quote it.
core::Result<InputColumn> ParseColumn(const nlohmann::json& member) {
  if (!member.is_object()) return Damaged("holds a column that is not an object");
  auto name = member.find("Name");
  auto kind = member.find("Kind");
  if (name == member.end() || !name->is_string()) return Damaged("holds a column without a Name");
  if (kind == member.end() || !kind->is_string()) return Damaged("column " + name->get<std::string>() + " has no Kind");
  InputColumn column{.name = name->get<std::string>()};
  if (*kind == kNumeric) {
    auto fill = member.find("Fill");
    // Whole numbers pass as well: a Fill of 2 is read as 2.0.
    if (fill == member.end() || !fill->is_number()) return Damaged("column " + column.name + " has no Fill number");
    column.fill = fill->get<double>();
    return column;
  }
  if (*kind != kCategorical) return Damaged("column " + column.name + " has an unknown Kind");
  column.kind = ColumnKind::kCategorical;
  auto levels = member.find("Levels");
  // No levels: the training rows held none, every cell is predicted as missing.
  if (levels == member.end() || !levels->is_array()) return Damaged("column " + column.name + " has no Levels");
  // The order is kept as stored, because a level's place in the array is the place of its
  // indicator among the model inputs.
  for (const nlohmann::json& level : *levels) {
    if (!level.is_string()) return Damaged("column " + column.name + " has a level that is not text");
    column.levels.push_back(level.get<std::string>());
  }
  return column;
}

}  // namespace

std::string PreparationPath(const std::string& folder, const std::string& model_name, int usedeploy) {
  return modelfiles::ModelPath(folder, model_name, usedeploy) + modelfiles::kPreparationSuffix;
}

std::string PreparationText(const Preparation& preparation) {
  // Made an array from the start, so that a preparation without columns is written as an empty
  // list, which ParsePreparation accepts, and not as null.
  core::json::Json columns = core::json::Json::array();
  for (const InputColumn& column : preparation.columns()) {
    core::json::Json member;
    member["Name"] = column.name;
    if (column.kind == ColumnKind::kNumeric) {
      member["Kind"] = kNumeric;
      member["Fill"] = column.fill;
    } else {
      member["Kind"] = kCategorical;
      member["Levels"] = column.levels;
    }
    columns.push_back(std::move(member));
  }
  core::json::Json document;
  document["Preparation"] = kPreparationVersion;
  document["Columns"] = std::move(columns);
  return core::json::Marshal(document);
}

core::Result<Preparation> ParsePreparation(const std::string& text) {
  // With exceptions off, malformed text yields a discarded value, which is no object, so the next
  // check also catches syntax errors.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return Damaged("is not a JSON object");
  auto version = document.find("Preparation");
  // The integer test comes first because the library compares 1.0 and 1 as equal; a version
  // written as 1.0 is refused.
  if (version == document.end() || !version->is_number_integer() || *version != kPreparationVersion)
    return Damaged("is not of version " + std::to_string(kPreparationVersion));
  auto members = document.find("Columns");
  if (members == document.end() || !members->is_array()) return Damaged("has no Columns");
  std::vector<InputColumn> columns;
  for (const nlohmann::json& member : *members) {
    // The first bad column ends the parse with its error, so a partly read preparation is not
    // returned.
    ASSIGN_OR_RETURN(InputColumn column, ParseColumn(member));
    columns.push_back(std::move(column));
  }
  return Preparation(std::move(columns));
}

core::Status WritePreparation(const std::string& path, const Preparation& preparation,
                              const std::string& passphrase) {
  return modelfiles::EncryptFile(path, PreparationText(preparation), passphrase);
}

core::Result<std::optional<Preparation>> ReadPreparation(const std::string& path, const std::string& passphrase) {
  struct stat info {};
  // Only ENOENT means the model has no preparation. Another stat failure, such as a denied
  // permission, goes on to the opening below instead of passing for a model that takes plain
  // numbers.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<Preparation>();
  core::Result<std::string> text = modelfiles::OpenSealedFile(path, passphrase);
  if (!text.ok()) return core::Error("cannot open the preparation " + path + ": " + text.message());
  core::Result<Preparation> parsed = ParsePreparation(*text);
  if (!parsed.ok()) return core::Error(path + ": " + parsed.message());
  return std::optional<Preparation>(std::move(*parsed));
}

core::Status RemovePreparation(const std::string& path) {
  // An absent file counts as removed, so the call can be repeated.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return core::Status::Ok();
  return core::Error(core::OsErrorText("unlink " + path, errno));
}

}  // namespace preparation
