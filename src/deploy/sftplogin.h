// Remote deployment: sends a model file or its record file over SFTP into the
// TARN folders of another machine.
#pragma once

#include <string>

#include "core/status.h"

namespace tarnftp {

// Deploy modes of the remote folders.
inline constexpr int kRemoteDeployFolder = 2;  // <remote root>/deploy/
inline constexpr int kRemoteModelsFolder = 3;  // <remote root>/models/

// What one call sends.
inline constexpr int kSendModel = 0;   // ./models/<akey>
inline constexpr int kSendRecord = 1;  // ./models/<pkey>_.info, else the pending <pkey>_.infow

// Logs in with the password of the credentials file and sends one file.
// pkey is the algorithm key, akey the model name, deploytype 2 or 3.
// The server's host key must be listed in the known-hosts file named by the
// SFTPKNOWNHOSTS setting; without a readable known-hosts file nothing is
// attempted, and an unknown or changed key ends the connection before the
// password is sent. Returns "host:port" of the remote machine on success.
core::Result<std::string> Sftplogin(const std::string& pkey, const std::string& akey, int deploytype,
                                    const std::string& tarnrootpath, const std::string& credsfile,
                                    int sendinfo);

}  // namespace tarnftp
