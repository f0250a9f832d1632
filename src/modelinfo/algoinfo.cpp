/*
 * Refreshes a key's training record in the database from its record file under ./models, then
 * answers with what the database holds. RunAlgoinfo gives its fixed error text only when the file
 * cannot be read. A malformed record counts as success without being stored, so the answer is then
 * the record stored earlier, or an empty body.
 */
#include "modelinfo/algoinfo.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/files.h"
#include "core/globals.h"
#include "db/tarndb.h"
#include "modelfiles/names.h"
#include "modelfiles/record_file.h"

namespace modelinfo {

core::Status readinfoalgo(const std::string& algokey, int /*usedeploy*/) {
  console::RequestInfo("readinfoalgo");
  std::error_code ignored;
  // If the working directory cannot be determined, current_path gives an empty path and the folder
  // becomes the relative "models".
  const std::string folder = (std::filesystem::current_path(ignored) / "models").string();
  const std::string path = modelfiles::PathIn(folder, algokey + modelfiles::kInfoSuffix);
  auto bytes = modelfiles::ReadRecordFile(folder, algokey);
  if (!bytes.ok()) {
    console::Error("readinfoalgo Cannot read file - " + path + " - " + bytes.message());
    return bytes.status();
  }
  // With exceptions off, a text that does not parse gives a discarded value. That is not an
  // object, so it skips the type check and ends in the incomplete branch below.
  nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    struct TextMember { const char* name; const char* line; };
    static constexpr TextMember kTextMembers[] = {
        {"Algokey", "movetodeploy Key not found - "},
        {"Algo", "movetodeploy Algo`Key not found - "},
        {"DependentVariable", "movetodeploy Dependent variable not found - "},
        {"Filename", "movetodeploy Filename variable not found - "},
    };
    for (const auto& member : kTextMembers) {
      auto it = doc.find(member.name);
      // Only a member of the wrong type stops here. A missing one passes on to the completeness
      // check, which reports it with a different line.
      if (it != doc.end() && !it->is_string()) {
        console::Error(std::string(member.line) + "value of " + member.name + " is not a text");
        return core::Status::Ok();
      }
    }
  }
  static constexpr const char* kMembers[] = {"Algokey",    "Algo",     "DependentVariable", "Filename",
                                             "TestResultsFile", "Fieldnames", "Forecastaccuracy", "Deployed",
                                             "DeployedTo", "Created"};
  // Presence is all that is asked of the members: one outside the text list above, such as
  // "Created", may hold a value of any type, even null.
  bool complete = doc.is_object();
  for (const char* name : kMembers) complete = complete && doc.contains(name);
  if (!complete) {
    console::Error("readinfoalgo There was an error reading the algorithm");
    return core::Status::Ok();
  }
  (void)tarndb::Opendb(tarndb::kDatabaseFile, algokey, tarndb::kStoreRecord, *bytes);
  return core::Status::Ok();
}

std::string RunAlgoinfo(const std::string& algokey, int usedeploy) {
  if (!readinfoalgo(algokey, usedeploy).ok()) {
    console::Error("algoinfo Key not found");
    return "{Error:Key not found}";
  }
  core::globals::MarkBusy();
  auto record = tarndb::Opendb(tarndb::kDatabaseFile, algokey, tarndb::kReadRecord, "");
  return record.ok() ? *record : "";
}

}  // namespace modelinfo
