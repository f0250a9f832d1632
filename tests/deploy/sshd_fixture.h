// A private OpenSSH server for deployment tests: its own host key, config and
// loopback port, and a fresh test user (removed again) that logs in with a password and may only
// use SFTP. Needs root (it creates the user and runs sshd); tests check
// RunningAsRoot() and skip otherwise.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

bool RunningAsRoot();

class SshdFixture {
 public:
  // Starts sshd; on failure returns null and sets error.
  static std::unique_ptr<SshdFixture> Start(std::string& error);
  ~SshdFixture();
  SshdFixture(const SshdFixture&) = delete;
  SshdFixture& operator=(const SshdFixture&) = delete;

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // TARN root folder of the remote machine, owned by the test user, holding
  // empty "deploy" and "models" folders.
  const std::string& remote_root() const { return remote_root_; }
  // "[127.0.0.1]:port ssh-ed25519 AAAA..." for the server's host key.
  const std::string& known_hosts_line() const { return known_hosts_line_; }
  // The same host with a freshly generated key that the server does not hold.
  std::string ForeignKnownHostsLine() const;
  // Empties the remote deploy and models folders.
  void ClearRemote() const;

 private:
  SshdFixture() = default;
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string user_;
  std::string password_;
  std::string remote_root_;
  std::string known_hosts_line_;
};

}  // namespace testsupport
