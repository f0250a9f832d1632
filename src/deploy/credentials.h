// The SFTP credentials file: one setting a line, in any order.
//   FTPHost:host   FTPPort:port   FTPUser:user   FTPPass:password
#pragma once

#include <string>

namespace tarnftp {

struct Ftpcredentials {
  std::string host;
  int port = -1;  // -1: the file could not be read
  std::string user;
  std::string password;  // never printed or logged
};

// Longest line the reader accepts; a longer one makes the file unreadable.
inline constexpr std::size_t kMaxCredentialLine = 64 * 1024;
// Largest credentials file read: its four settings on lines of the longest
// length. A larger file, and anything but a regular file, is unreadable.
inline constexpr std::size_t kMaxCredentialsFileBytes = 4 * (kMaxCredentialLine + 2);

// Reads the credentials file. A line counts for a setting when it contains the
// setting's word anywhere; its value is the text between the first and the
// second ":" (unchanged). A line holding a word but no ":" sets nothing. Later
// lines win. A port that is not a decimal number is 0. When the file cannot be
// read (is no regular file, is over kMaxCredentialsFileBytes or holds a line
// over kMaxCredentialLine bytes) the result has port -1 and empty texts.
Ftpcredentials readcreds(const std::string& credsfile);

}  // namespace tarnftp
