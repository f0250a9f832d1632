#include "deploy/credentials.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/files.h"

namespace tarnftp {
namespace {

// Splits text into lines; "\n" and "\r\n" end a line. False when a line is
// longer than the reader accepts.
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines) {
  // A final line end adds no empty line: "a\n" gives one line, while "a\n\nb" gives three.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Measured without the line end, so a line of exactly kMaxCredentialLine bytes still passes.
    if (line.size() > kMaxCredentialLine) return false;
    lines.push_back(line);
  }
  return true;
}

int ParsePort(std::string_view text) {
  // from_chars does not accept a plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int port = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The number must fill the whole text: "22x" and "22 " give 0, as does a value too large for
  // int.
  if (text.empty() || err != std::errc() || end != text.data() + text.size()) return 0;
  return port;
}

void ReportUnreadable(const std::string& reason, const std::string& path) {
  console::ErrorShort("readcreds tarnftp - " + reason + " " + path + "\n");
}

}  // namespace

Ftpcredentials readcreds(const std::string& credsfile) {
  console::InfoShort("readcreds tarnftp");
  Ftpcredentials creds;
  // A file that cannot be opened, or is no regular file, is the first case;
  // one whose read fails or that is larger than a credentials file is the second.
  core::Result<std::string> text = core::ReadFileAtMost(credsfile, kMaxCredentialsFileBytes);
  if (!text.ok() && text.message().rfind("open ", 0) == 0) {
    ReportUnreadable("ERROR: cannot read credentials file: ", credsfile);
    return Ftpcredentials{};
  }
  std::vector<std::string_view> lines;
  if (!text.ok() || !SplitLines(*text, lines)) {
    ReportUnreadable("ERROR: cannot read ftp credential file:", credsfile);
    return Ftpcredentials{};
  }

  std::string host, user, password;
  int port = 0;
  for (std::string_view line : lines) {
    size_t first = line.find(':');
    if (first == std::string_view::npos) continue;  // a word without a value sets nothing
    size_t second = line.find(':', first + 1);
    std::string_view value = line.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (line.find("FTPHost") != std::string_view::npos) host = value;
    if (line.find("FTPPort") != std::string_view::npos) port = ParsePort(value);
    if (line.find("FTPUser") != std::string_view::npos) user = value;
    if (line.find("FTPPass") != std::string_view::npos) password = value;
  }
  creds.host = std::move(host);
  creds.port = port;
  creds.user = std::move(user);
  creds.password = std::move(password);
  return creds;
}

}  // namespace tarnftp
