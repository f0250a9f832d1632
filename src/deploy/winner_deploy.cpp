/*
 * Carries out the deploy mode and turns its outcome into the text for the record. Mode 0 touches
 * no file, mode 1 makes a local copy, and the two remote modes share one branch that differs in
 * wording and in the mode handed to Sftplogin. A failure comes back as text beginning with "ERROR:
 * ", not as a status.
 */
#include "deploy/winner_deploy.h"

#include <sys/stat.h>

#include <cerrno>

#include "deploy/deploycopy.h"
#include "deploy/sftplogin.h"
#include "modelfiles/names.h"

namespace tarnftp {

std::string DeployWinner(const WinnerDeployment& d) {
  switch (d.mode) {
    case 0:
      return d.kept_to;
    case 1: {
      const std::string deploy_folder = modelfiles::DeployFolder(d.models_folder);
      // mkdir also fails when the folder already exists, with errno EEXIST, so the callback runs
      // then too. It must be set: calling an empty std::function throws.
      if (::mkdir(deploy_folder.c_str(), 0755) != 0) d.folder_not_made(deploy_folder, errno);
      auto copied = algoutils::Deploycopy(modelfiles::PathIn(d.models_folder, d.model_name),
                                          modelfiles::PathIn(deploy_folder, d.model_name));
      if (!copied.ok()) return "ERROR: Deploying to Local Machine Deploy Folder: " + copied.message();
      return d.local_to;
    }
    case kRemoteDeployFolder:
    case kRemoteModelsFolder: {
      const bool to_deploy = d.mode == kRemoteDeployFolder;
      auto sent = Sftplogin(d.algokey, d.model_name, d.mode, d.remote_root, d.credsfile, kSendModel);
      if (sent.ok()) {
        return std::string(to_deploy ? "Remote Machine Deploy Folder: " : "Remote Machine Models Folder: ") + *sent;
      }
      d.remote_failed(to_deploy, sent.message());
      return std::string(to_deploy ? "ERROR: Deploying to Remote Machine Deploy Folder: "
                                   : "ERROR: Deploying to Remote Machine Models Folder: ") +
             sent.message();
    }
    default:
      return "";
  }
}

}  // namespace tarnftp
