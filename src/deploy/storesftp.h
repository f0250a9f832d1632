// The transfer half of remote deployment, on an SFTP session that Sftplogin
// opened and verified. Internal to the deploy library.
#pragma once

#include <libssh/sftp.h>

#include <string>

#include "core/status.h"

namespace tarnftp {

// Sends ./models/<akey> (sendinfo 0; with its preparation <akey>_.prep when
// one lies beside it) or the key's record file (sendinfo 1: the
// "_.info" file, or when that cannot be read the pending "_.infow" file, under
// its own name) into <tarnrootpath>/deploy/ (mode 2) or /models/ (mode 3).
// Remote folders are not created. Existing remote files are replaced.
core::Status storesftp(const std::string& pkey, const std::string& akey, int deploytype,
                       const std::string& tarnrootpath, sftp_session sftp, int sendinfo);

}  // namespace tarnftp
