/*
 * Sends either a model or a record through an SFTP session that the caller has opened and later
 * closes. storesftp works out the local and remote paths, refuses unknown modes and kinds, and
 * then reads each local file whole and hands it to SendFile. That writes it in pieces with
 * WriteRemote and prints what the server says about the result. A model is followed by its
 * preparation if there is one, a record is preceded by its target statistics. The first failure
 * ends the call, and files already sent stay on the server.
 */
#include "deploy/storesftp.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/console.h"
#include "core/files.h"
#include "deploy/sftplogin.h"
#include "modelfiles/names.h"

namespace tarnftp {
namespace {

// Largest piece written in one SFTP request; servers accept at least 32 KiB.
constexpr size_t kWriteChunk = 32 * 1024;

// The SFTP layer's last error comes first; when it reports OK the trouble lay below it, so the SSH
// session's text is used. Call this straight after the failed operation, because another SFTP call
// on the session can replace the stored error.
std::string SftpReason(sftp_session sftp) {
  switch (sftp_get_error(sftp)) {
    case SSH_FX_OK:
      return ssh_get_error(sftp->session);
    case SSH_FX_EOF:
      return "end of file";
    case SSH_FX_NO_SUCH_FILE:
      return "no such file or directory";
    case SSH_FX_PERMISSION_DENIED:
      return "permission denied";
    case SSH_FX_FAILURE:
      return "failure";
    case SSH_FX_BAD_MESSAGE:
      return "bad message";
    case SSH_FX_NO_CONNECTION:
      return "no connection";
    case SSH_FX_CONNECTION_LOST:
      return "connection lost";
    case SSH_FX_OP_UNSUPPORTED:
      return "operation unsupported";
    case SSH_FX_INVALID_HANDLE:
      return "invalid handle";
    case SSH_FX_NO_SUCH_PATH:
      return "no such path";
    case SSH_FX_FILE_ALREADY_EXISTS:
      return "file already exists";
    case SSH_FX_WRITE_PROTECT:
      return "write protected";
    case SSH_FX_NO_MEDIA:
      return "no media";
    default:
      return "sftp error " + std::to_string(sftp_get_error(sftp));
  }
}

// Directories get "d" and every other kind of file "-"; special bits such as set-user-ID are not
// shown.
std::string ModeText(uint32_t permissions) {
  std::string text = S_ISDIR(permissions) ? "d" : "-";
  const char* letters = "rwxrwxrwx";
  // The mask starts at owner read and moves one bit right per letter. For 0644 the bits at
  // positions 0, 1, 3 and 6 are set, giving "rw-r--r--".
  for (int bit = 0; bit < 9; ++bit) text += (permissions & (0400u >> bit)) ? letters[bit] : '-';
  return text;
}

// Shown in this machine's time zone, not the server's, which is why the offset and zone name are
// part of the text.
std::string TimeText(uint64_t seconds) {
  time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&when, &local);
  char buffer[64];
  strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z %Z", &local);
  return buffer;
}

// Creates or truncates the remote file and writes bytes into it.
core::Status WriteRemote(sftp_session sftp, const std::string& remote, const std::string& bytes) {
  sftp_file file = sftp_open(sftp, remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file == nullptr) return core::Error("open " + remote + ": " + SftpReason(sftp));
  size_t done = 0;
  // An empty file skips the loop and is still created by the open above. With 70000 bytes the
  // pieces are 32768, 32768 and 4464 if the server takes each in full.
  while (done < bytes.size()) {
    size_t piece = std::min(kWriteChunk, bytes.size() - done);
    ssize_t n = sftp_write(file, bytes.data() + done, piece);
    // Zero counts as a failure too, since the loop would otherwise repeat the same piece without
    // end.
    if (n <= 0) {
      // Fetched before the close, which is an SFTP exchange of its own and could overwrite the
      // error.
      std::string reason = SftpReason(sftp);
      sftp_close(file);
      return core::Error("write " + remote + ": " + reason);
    }
    // Advances by what was accepted, not by what was offered, so a short write resumes at the
    // right byte.
    done += static_cast<size_t>(n);
  }
  // The close is checked as part of the write: a server may report only now that the data could
  // not be kept.
  if (sftp_close(file) != SSH_NO_ERROR) return core::Error("close " + remote + ": " + SftpReason(sftp));
  return core::Status::Ok();
}

// "name size mode modification-time" of the remote file.
core::Result<std::string> RemoteDetails(sftp_session sftp, const std::string& remote) {
  // The attributes are allocated by the library and must go back through its own free function; on
  // a failed stat the pointer is null and nothing is freed.
  std::unique_ptr<sftp_attributes_struct, void (*)(sftp_attributes)> attributes(
      sftp_stat(sftp, remote.c_str()), sftp_attributes_free);
  if (!attributes) return core::Error("stat " + remote + ": " + SftpReason(sftp));
  std::string name = std::filesystem::path(remote).filename().string();
  return name + " " + std::to_string(attributes->size) + " " + ModeText(attributes->permissions) + " " +
         TimeText(attributes->mtime);
}

// Writes one file and prints its remote details; only the write can fail.
core::Status SendFile(sftp_session sftp, const std::string& remote, const std::string& bytes,
                      const std::string& details_prefix) {
  RETURN_IF_ERROR(WriteRemote(sftp, remote, bytes));
  auto details = RemoteDetails(sftp, remote);
  // The file has been written and closed by now, so failing to read its details is printed but
  // does not fail the transfer; the line below then shows empty details.
  if (!details.ok()) console::ErrorShort("storesftp tarnftp " + details.message());
  console::InfoShort("storesftp tarnftp " + details_prefix +
                     "Checking Remote File Details:  " + details.value_or("") + "\n");
  return core::Status::Ok();
}

// Prints the error and hands it back unchanged, so each early exit of storesftp can log and return
// in one statement.
core::Status Fail(const core::Status& status) {
  console::ErrorShort("storesftp tarnftp " + status.message());
  return status;
}

}  // namespace

core::Status storesftp(const std::string& pkey, const std::string& akey, int deploytype,
                       const std::string& tarnrootpath, sftp_session sftp, int sendinfo) {
  // The error_code form reports a working folder that was removed or is unreadable as a normal
  // failure instead of throwing.
  std::error_code cwd_error;
  std::filesystem::path cwd = std::filesystem::current_path(cwd_error);
  if (cwd_error) return Fail(core::Error("getwd: " + cwd_error.message()));
  const std::string folder = (cwd / "models").string();
  const std::string local_model = folder + "/" + akey;
  const std::string local_record = folder + "/" + pkey + "_.info";
  const std::string local_pending = folder + "/" + pkey + "_.infow";

  // Stays empty for any mode but the two below, and that emptiness is the mark tested further
  // down. With root /srv/tarn, mode 3 and key k1 the record goes to /srv/tarn/models/k1_.info.
  std::string remote_folder;
  if (deploytype == kRemoteDeployFolder) remote_folder = tarnrootpath + "/deploy/";
  if (deploytype == kRemoteModelsFolder) remote_folder = tarnrootpath + "/models/";
  const std::string remote_model = remote_folder.empty() ? "" : remote_folder + akey;
  const std::string remote_record = remote_folder.empty() ? "" : remote_folder + pkey + "_.info";
  const std::string remote_pending = remote_folder.empty() ? "" : remote_folder + pkey + "_.infow";

  console::InfoShort("storesftp tarnftp");
  console::InfoShort("storesftp tarnftp " +
                     fmt::sprintf("Atempting to Transfer %s To %s", local_model, remote_model) + "\n");
  if (remote_folder.empty()) {
    // No remote folder belongs to this mode: refuse rather than write somewhere unexpected.
    return Fail(core::Error("no remote folder for deploy mode " + std::to_string(deploytype)));
  }

  // With this check done, everything after the model branch can take the transfer to be a record.
  if (sendinfo != kSendModel && sendinfo != kSendRecord) {
    return Fail(core::Error("unknown transfer kind " + std::to_string(sendinfo)));
  }
  if (sendinfo == kSendModel) {
    // The local file is read completely before the remote one is opened, so an unreadable source
    // leaves the remote copy untouched.
    auto bytes = core::ReadFile(local_model);
    if (!bytes.ok()) return Fail(bytes.status());
    core::Status sent = SendFile(sftp, remote_model, *bytes, "");
    if (!sent.ok()) return Fail(sent);
    // A model trained on raw rows reads them with the preparation beside it.
    const std::string local_preparation = local_model + modelfiles::kPreparationSuffix;
    std::error_code unprepared;
    // A failed lookup counts as no preparation. One that exists but cannot be read or sent fails
    // the whole call, even though the model has arrived, and DeployRemotely then does not send the
    // record.
    if (std::filesystem::exists(local_preparation, unprepared)) {
      auto preparation = core::ReadFile(local_preparation);
      if (!preparation.ok()) return Fail(preparation.status());
      sent = SendFile(sftp, remote_model + modelfiles::kPreparationSuffix, *preparation, "");
      if (!sent.ok()) return Fail(sent);
    }
    return core::Status::Ok();
  }

  // A regression model is served only with its target statistics beside it;
  // they go first, so that a record that has arrived names a model that can
  // answer. A classifier keeps none.
  for (const char* suffix : {modelfiles::kYMeanSuffix, modelfiles::kYStdSuffix}) {
    // Statistics are named after the algorithm key, while the preparation above is named after the
    // model.
    const std::string local_statistic = folder + "/" + pkey + suffix;
    std::error_code missing;
    // Each statistic is looked up on its own, and a missing one is passed over silently.
    if (!std::filesystem::exists(local_statistic, missing)) continue;
    auto statistic = core::ReadFile(local_statistic);
    if (!statistic.ok()) return Fail(statistic.status());
    core::Status sent = SendFile(sftp, remote_folder + pkey + suffix, *statistic, "- ");
    if (!sent.ok()) return Fail(sent);
  }

  auto record = core::ReadFile(local_record);
  // Any failure to read the finished record leads to the pending one, not just its absence.
  if (record.ok()) {
    core::Status sent = SendFile(sftp, remote_record, *record, "- ");
    if (!sent.ok()) return Fail(sent);
  } else {
    console::ErrorShort("storesftp tarnftp " + record.message());
    // The pending record keeps its name; the remote TARN promotes it on first read.
    auto pending = core::ReadFile(local_pending);
    // When neither record can be read, the caller gets the error of the pending one; the first
    // error appears only on the console.
    if (!pending.ok()) return Fail(pending.status());
    core::Status sent = SendFile(sftp, remote_pending, *pending, "- ");
    if (!sent.ok()) return Fail(sent);
  }
  console::InfoShort("storesftp tarnftp Files successfully and securely transfered");
  return core::Status::Ok();
}

}  // namespace tarnftp
