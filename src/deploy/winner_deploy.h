// Deploying the winner of a training as the request's deploy mode asks, for
// both training orchestrators. The record's DeployedTo text and the console
// lines of a failure are the orchestrator's own; the steps are here.
#pragma once

#include <functional>
#include <string>

namespace tarnftp {

struct WinnerDeployment {
  int mode = 0;  // 0 keep, 1 local deploy folder, 2 remote deploy folder, 3 remote models folder
  std::string models_folder;
  std::string algokey;
  std::string model_name;
  std::string remote_root;  // TARN's root on the remote machine (modes 2, 3)
  std::string credsfile;    // SFTP credentials (modes 2, 3)
  std::string kept_to;      // DeployedTo of mode 0
  std::string local_to;     // DeployedTo of a copy into the local deploy folder
  // The deploy folder could not be made (errno error); the copy is still tried.
  std::function<void(const std::string& folder, int error)> folder_not_made;
  // An SFTP transfer failed (to_deploy: mode 2, else mode 3).
  std::function<void(bool to_deploy, const std::string& message)> remote_failed;
};

// Deploys and answers DeployedTo: kept_to, local_to, "Remote Machine Deploy
// Folder: <where>", "Remote Machine Models Folder: <where>", or for a failed
// copy or transfer "ERROR: Deploying to <that place>: <reason>", so the record
// never claims a copy that is not there. Another mode answers "".
std::string DeployWinner(const WinnerDeployment& deployment);

}  // namespace tarnftp
