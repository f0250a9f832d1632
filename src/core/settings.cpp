/*
 * Reads key and value lines from a settings file into the process environment. ParseSettings
 * splits each line and leaves quotes, escapes and trailing comments to ParseValue.
 * LoadIntoEnvironment parses the whole text before setting anything, so a malformed line leaves
 * the environment unchanged.
 */
#include "core/settings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/console.h"
#include "core/syserror.h"

namespace settings {
namespace {

// Including "\r" lets files with CRLF line ends parse, since getline leaves it on the line.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ValidKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  }
  return true;
}

core::Result<std::string> ParseValue(const std::string& raw, int line_number) {
  std::string value = Trim(raw);
  if (value.empty()) return std::string();
  char quote = value[0];
  if (quote == '"' || quote == '\'') {
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
      char c = value[i];
      if (c == quote) {
        std::string rest = Trim(value.substr(i + 1));
        if (!rest.empty() && rest[0] != '#')
          return core::Error("unexpected text after quoted value on line " + std::to_string(line_number));
        return out;
      }
      // Escapes work in double quotes only; within single quotes a backslash is an ordinary
      // character.
      if (quote == '"' && c == '\\' && i + 1 < value.size()) {
        char n = value[++i];
        switch (n) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          // Other characters stand for themselves, so \" adds a quote without ending the value.
          default: out += n; break;
        }
        continue;
      }
      out += c;
    }
    return core::Error("unterminated quoted value on line " + std::to_string(line_number));
  }
  // Unquoted: an inline comment starts at " #".
  size_t hash = value.find(" #");
  if (hash != std::string::npos) value = Trim(value.substr(0, hash));
  return value;
}

// Held around both setenv and getenv here, since setenv may change the storage a getenv result
// points to.
std::mutex environment_mutex;

}  // namespace

core::Result<std::map<std::string, std::string>> ParseSettings(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed.rfind("export ", 0) == 0) trimmed = Trim(trimmed.substr(7));
    size_t eq = trimmed.find('=');
    size_t colon = trimmed.find(':');
    if (eq == std::string::npos || (colon != std::string::npos && colon < eq)) eq = colon;
    if (eq == std::string::npos)
      return core::Error("unexpected character in settings on line " + std::to_string(line_number));
    std::string key = Trim(trimmed.substr(0, eq));
    if (!ValidKey(key)) return core::Error("invalid key \"" + console::Excerpt(key) + "\" on line " + std::to_string(line_number));
    auto value = ParseValue(trimmed.substr(eq + 1), line_number);
    if (!value.ok()) return value.status();
    // A key given twice keeps its last value.
    values[key] = *value;
  }
  return values;
}

core::Status LoadIntoEnvironment(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return core::Error(core::OsErrorText("open " + path, errno ? errno : ENOENT));
  std::stringstream buffer;
  buffer << file.rdbuf();
  auto values = ParseSettings(buffer.str());
  if (!values.ok()) return values.status();
  std::lock_guard<std::mutex> lock(environment_mutex);
  // Variables already set win over the file, including those set by an earlier load.
  for (const auto& [key, value] : *values) setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
  return core::Status::Ok();
}

std::string GoDotEnvVariable(const std::string& key, const std::string& path) {
  // The file is read again on each call. This must run before the lock below is taken, because it
  // locks the same non-recursive mutex.
  core::Status loaded = LoadIntoEnvironment(path);
  console::InfoShort("GoDotEnvVariable");
  if (!loaded.ok()) {
    console::ErrorShort("GoDotEnvVariable - " + loaded.message());
    // A failed load gives this text even if the variable is already set; a key that is merely
    // absent gives an empty string.
    return "ERROR";
  }
  std::lock_guard<std::mutex> lock(environment_mutex);
  const char* value = std::getenv(key.c_str());
  return value ? value : "";
}

}  // namespace settings
