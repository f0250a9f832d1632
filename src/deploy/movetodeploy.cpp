#include "deploy/movetodeploy.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/globals.h"
#include "core/status.h"
#include "db/tarndb.h"
#include "deploy/deploycopy.h"
#include "deploy/sftplogin.h"
#include "modelfiles/names.h"
#include "modelfiles/record_file.h"

namespace deploy {
namespace {

constexpr int kLocalDeploy = 1;
const char* const kKeyNotFound = "{Error:Key not found}";

// A name from a request or a record is only ever a file name inside the
// models folder: anything that could leave it names no model.
bool IsPlainFileName(const std::string& name) { return !name.empty() && modelfiles::IsSafeName(name); }

// The model name (Algo) of the key's training record; empty when the database
// holds no usable record for the key.
core::Result<std::string> ModelNameOf(const std::string& key) {
  auto record = tarndb::Opendb(tarndb::kDatabaseFile, key, tarndb::kReadRecord, "");
  if (!record.ok()) return record.status();
  if (record->empty()) return std::string();
  try {
    auto json = nlohmann::json::parse(*record);
    auto algo = json.find("Algo");
    if (algo == json.end() || !algo->is_string()) return std::string();
    return algo->get<std::string>();
  } catch (const nlohmann::json::exception&) {
    return std::string();
  }
}

// The copies of mode 1 make ./deploy a models folder of its own
// (/vantapredict?fullpathtomodels=./deploy): the model (and its preparation of
// raw rows, if any), a regression model's target statistics (a classifier
// keeps none), then the record.
std::string DeployLocally(const std::string& key, const std::string& model) {
  auto copied = algoutils::Deploycopy("./models/" + model, "./deploy/" + model);
  // A model trained on raw rows reads them with the preparation beside it; an
  // older one left there would misread them.
  const std::string preparation = model + modelfiles::kPreparationSuffix;
  std::error_code unprepared;
  if (copied.ok() && std::filesystem::exists("./models/" + preparation, unprepared)) {
    copied = algoutils::Deploycopy("./models/" + preparation, "./deploy/" + preparation);
  } else if (copied.ok()) {
    std::filesystem::remove("./deploy/" + preparation, unprepared);
  }
  for (const char* suffix : {modelfiles::kYMeanSuffix, modelfiles::kYStdSuffix}) {
    const std::string statistic = "./models/" + key + suffix;
    std::error_code missing;
    if (copied.ok() && std::filesystem::exists(statistic, missing))
      copied = algoutils::Deploycopy(statistic, "./deploy/" + key + suffix);
  }
  if (copied.ok()) copied = algoutils::Deploycopy("./models/" + key + "_.info", "./deploy/" + key + "_.info");
  if (!copied.ok()) {
    console::Error("movetodeploy - " + copied.message());
    return copied.message();
  }
  console::RequestInfo("movetodeploy - File successfully copied");
  return "{Deploy:1}";
}

std::string DeployRemotely(const Movetodeploy& request, const std::string& model) {
  auto sent = tarnftp::Sftplogin(request.Algokey, model, request.Mode, request.Tarnrootpath,
                                 request.Credsfile, tarnftp::kSendModel);
  if (sent.ok()) {
    sent = tarnftp::Sftplogin(request.Algokey, model, request.Mode, request.Tarnrootpath, request.Credsfile,
                              tarnftp::kSendRecord);
  }
  if (!sent.ok()) {
    console::Error("movetodeploy - " + sent.message());
    return "{Error:" + sent.message() + "}";
  }
  return "{Deploy:" + std::to_string(request.Mode) + "}";
}

}  // namespace

std::string Runmovetodeploy(const Movetodeploy& request) {
  const std::string& key = request.Algokey;
  if (!IsPlainFileName(key)) {
    console::Error("movetodeploy Key not found - invalid algorithm key");
    return kKeyNotFound;
  }
  modelfiles::PromoteRecordFile("models", key);
  core::globals::MarkBusy();

  auto model = ModelNameOf(key);
  if (!model.ok()) {
    console::Error("movetodeploy - " + model.message());
    return "{Error:" + model.message() + "}";
  }
  // Without a record there is nothing to deploy; never answer success for it.
  if (model->empty()) {
    console::Error("movetodeploy Key not found - no training record for " + key);
    return kKeyNotFound;
  }
  if (!IsPlainFileName(*model)) {
    console::Error("movetodeploy Key not found - the record of " + key +
                   " names no file in the models folder");
    return kKeyNotFound;
  }

  if (request.Mode == kLocalDeploy) return DeployLocally(key, *model);
  if (request.Mode == tarnftp::kRemoteDeployFolder || request.Mode == tarnftp::kRemoteModelsFolder) {
    return DeployRemotely(request, *model);
  }
  // The answer stays empty for any other mode; the console says why.
  console::Error(request.Mode == 0 ? std::string("movetodeploy - no mode given: mode 1 copies into ./deploy, "
                                                 "2 sends to the remote deploy folder, 3 to the remote models folder")
                                   : "movetodeploy - mode " + std::to_string(request.Mode) +
                                         " is not 1 (./deploy), 2 (remote deploy folder) or 3 (remote models folder)");
  return "";
}

}  // namespace deploy
