/*
 * Sends one file group to another machine over an SFTP connection that lives for a single call.
 * Sftplogin wraps SendOnce and turns exceptions into error values. SendOnce reads the credentials,
 * checks the known-hosts file, has Open build the connection and then lends the SFTP session to
 * storesftp. Inside Open the order is fixed: configure, connect, verify the host key, log in,
 * start SFTP. Each step returns a status, and the first failure ends the call, with the two smart
 * pointers releasing whatever was opened so far.
 */
#include "deploy/sftplogin.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>

#include "core/console.h"
#include "core/globals.h"
#include "core/syserror.h"
#include "deploy/credentials.h"
#include "deploy/storesftp.h"

namespace tarnftp {
namespace {

// Inactivity limit for connecting and for each SSH exchange, so a silent peer
// cannot hold a request thread for ever.
constexpr long kTimeoutSeconds = 60;

// Also serves a session that failed before or during connecting, hence the test before the
// disconnect. unique_ptr does not call it for a null pointer, so a failed ssh_new needs no care
// here.
struct SessionCloser {
  void operator()(ssh_session session) const {
    if (ssh_is_connected(session)) ssh_disconnect(session);
    ssh_free(session);
  }
};
struct SftpCloser {
  void operator()(sftp_session sftp) const { sftp_free(sftp); }
};
using Session = std::unique_ptr<ssh_session_struct, SessionCloser>;
using Sftp = std::unique_ptr<sftp_session_struct, SftpCloser>;

// Remote deployment needs a known-hosts file we can read: without one every
// host would be unknown, and accepting unknown hosts would hand the password
// to whoever answers.
core::Status CheckKnownHostsFile(const std::string& path) {
  if (path.empty()) {
    return core::Error("ERROR: SFTPKNOWNHOSTS is not set in tarn.env; remote deployment refused");
  }
  // Opening the file, rather than only looking at its attributes, proves that this process may
  // read it. O_CLOEXEC keeps the descriptor out of programs started meanwhile by other threads.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return core::Error("ERROR: cannot read known hosts file (SFTPKNOWNHOSTS): " +
                       core::OsErrorText("open " + path, errno) + "; remote deployment refused");
  }
  struct stat st {};
  // A directory can be opened read-only as well, so a successful open does not yet prove that this
  // is a file; a failed fstat counts as not regular.
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) {
    return core::Error("ERROR: known hosts file (SFTPKNOWNHOSTS) " + path +
                       " is not a regular file; remote deployment refused");
  }
  return core::Status::Ok();
}

// The type value must point to depends on the option: characters for host, user and file names,
// unsigned int for the port, long for the time-out, int for the log level, bool for config
// processing. The void pointer hides a mismatch from the compiler. The text in what only names the
// setting in the error.
core::Status SetOption(ssh_session session, ssh_options_e option, const void* value, const char* what) {
  if (ssh_options_set(session, option, value) != SSH_OK) {
    return core::Error(std::string("ssh: cannot set ") + what + ": " + ssh_get_error(session));
  }
  return core::Status::Ok();
}

core::Status Configure(ssh_session session, const Ftpcredentials& creds, const std::string& known_hosts) {
  // Only the credentials file and SFTPKNOWNHOSTS decide where we connect and
  // what we trust: no ssh_config, no ~/.ssh/known_hosts, no global list.
  bool no = false;
  // ssh_connect would otherwise read the user's and the system's ssh configuration, which can
  // change settings such as host name, port or user.
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_PROCESS_CONFIG, &no, "config processing"));
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_HOST, creds.host.c_str(), "host"));
  // Open has already limited the port to 1 to 65535, so the conversion cannot turn a negative
  // number into a huge one.
  unsigned int port = static_cast<unsigned int>(creds.port);
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_PORT, &port, "port"));
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_USER, creds.user.c_str(), "user"));
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_KNOWNHOSTS, known_hosts.c_str(), "known hosts file"));
  // Pointed at the same file because leaving it unset would bring in the system-wide list as a
  // second source of accepted keys.
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known_hosts.c_str(), "known hosts file"));
  long timeout = kTimeoutSeconds;
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_TIMEOUT, &timeout, "time-out"));
  int verbosity = SSH_LOG_NOLOG;
  RETURN_IF_ERROR(SetOption(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity, "log level"));
  return core::Status::Ok();
}

// Only SSH_KNOWN_HOSTS_OK lets the login go on; every other answer, including values added to the
// library later, ends in an error. Nothing is ever added to the known-hosts file from here.
core::Status VerifyHostKey(ssh_session session, const std::string& address, const std::string& known_hosts) {
  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
      return core::Status::Ok();
    case SSH_KNOWN_HOSTS_CHANGED:
    // OTHER means the file lists this host with a key of a different type. It is refused like a
    // changed key, not reported as an unknown host.
    case SSH_KNOWN_HOSTS_OTHER:
      return core::Error("ERROR: host key of " + address + " does not match the key in " + known_hosts +
                         "; connection refused (the host key changed or someone is intercepting)");
    case SSH_KNOWN_HOSTS_UNKNOWN:
    // NOT_FOUND means the known-hosts file itself does not exist, which can still happen if it
    // disappears after CheckKnownHostsFile looked at it.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      return core::Error("ERROR: host key of " + address + " is not in " + known_hosts +
                         "; connection refused (add the host's key to the known hosts file)");
    case SSH_KNOWN_HOSTS_ERROR:
    default:
      return core::Error("ERROR: cannot check host key of " + address + ": " + ssh_get_error(session));
  }
}

// Connects, verifies the host key, logs in and opens the SFTP session.
core::Status Open(const Ftpcredentials& creds, const std::string& known_hosts, Session& session, Sftp& sftp) {
  const std::string address = creds.host + ":" + std::to_string(creds.port);
  if (creds.host.empty()) return core::Error("ERROR: no FTPHost in the credentials file");
  // readcreds gives port 0 when the setting is absent or not a plain decimal number, so
  // "FTPPort:22x" is reported here as invalid port 0, and "FTPPort:70000" fails the upper limit.
  if (creds.port <= 0 || creds.port > 65535) {
    return core::Error("ERROR: invalid FTPPort " + std::to_string(creds.port) + " in the credentials file");
  }
  session.reset(ssh_new());
  if (!session) return core::Error("ssh: cannot create session");
  // Must come before ssh_connect, which uses the host, port and time-out set here.
  RETURN_IF_ERROR(Configure(session.get(), creds, known_hosts));
  if (ssh_connect(session.get()) != SSH_OK) {
    return core::Error("ssh: connect " + address + ": " + ssh_get_error(session.get()));
  }
  // The password goes out only after the peer proved it holds a known key.
  RETURN_IF_ERROR(VerifyHostKey(session.get(), address, known_hosts));
  // The null user name makes libssh use the one set in Configure. Anything but full success counts
  // as failure, also a server that accepts the password but wants a further method.
  if (ssh_userauth_password(session.get(), nullptr, creds.password.c_str()) != SSH_AUTH_SUCCESS) {
    return core::Error("ssh: password login of user " + creds.user + " at " + address + " failed");
  }
  // Needs the authenticated session, since it opens a channel on it; sftp_init then agrees on the
  // protocol version, and no file operation may come before that.
  sftp.reset(sftp_new(session.get()));
  if (!sftp) return core::Error(std::string("sftp: cannot open session: ") + ssh_get_error(session.get()));
  if (sftp_init(sftp.get()) != SSH_OK) {
    return core::Error("sftp: cannot start session: error " + std::to_string(sftp_get_error(sftp.get())) +
                       ": " + ssh_get_error(session.get()));
  }
  return core::Status::Ok();
}

core::Result<std::string> SendOnce(const std::string& pkey, const std::string& akey, int deploytype,
                                   const std::string& tarnrootpath, const std::string& credsfile, int sendinfo) {
  Ftpcredentials creds = readcreds(credsfile);
  console::InfoShort("Sftplogin tarnftp");
  // -1 is the default port of an empty Ftpcredentials, which readcreds returns after printing why
  // the file was unreadable. A readable file without a port has 0 instead and is refused in Open.
  if (creds.port == -1) {
    console::ErrorShort("Sftplogin tarnftp cannot make FTP conenction");
    return core::Error("ERROR: Cannot make FTP connection. Check credentials.");
  }
  const std::string known_hosts = core::globals::Settings().sftpknownhosts;
  // Checked before any connection is made, so a missing setting or file costs no network wait.
  core::Status trusted = CheckKnownHostsFile(known_hosts);
  if (!trusted.ok()) {
    console::ErrorShort("Sftplogin tarnftp - " + trusted.message());
    return trusted;
  }
  console::InfoShort("Sftplogin tarnftp Making FTP conenction");

  // Declared in this order so the SFTP session is freed before its connection.
  Session session(nullptr);
  Sftp sftp(nullptr);
  core::Status opened = Open(creds, known_hosts, session, sftp);
  if (!opened.ok()) {
    console::ErrorShort("Sftplogin tarnftp - " + opened.message());
    return opened;
  }
  // storesftp only borrows the session; it stays owned here and is closed on return, whether or
  // not the transfer worked.
  core::Status stored = storesftp(pkey, akey, deploytype, tarnrootpath, sftp.get(), sendinfo);
  if (!stored.ok()) {
    console::ErrorShort("Sftplogin tarnftp - " + stored.message());
    return stored;
  }
  return creds.host + ":" + std::to_string(creds.port);
}

}  // namespace

core::Result<std::string> Sftplogin(const std::string& pkey, const std::string& akey, int deploytype,
                                    const std::string& tarnrootpath, const std::string& credsfile,
                                    int sendinfo) {
  // A deployment runs after the training stored its models: whatever goes
  // wrong in it is its own error value, never the end of the training's answer.
  try {
    // SendOnce owns the connection through its locals, so an exception has already closed it when
    // the handler below runs.
    return SendOnce(pkey, akey, deploytype, tarnrootpath, credsfile, sendinfo);
  } catch (const std::exception& e) {
    console::ErrorShort(std::string("Sftplogin tarnftp - ") + e.what());
    return core::Error(std::string("ERROR: Cannot make FTP connection: ") + e.what());
  }
}

}  // namespace tarnftp
