// The web console's static files, built into the executable: the files of
// src/opsview/console/ are turned into a table when the project is built
// (embed_console.cmake), so nothing is read or fetched when the console loads.
#pragma once

#include <string_view>

namespace opsview {

struct ConsoleAsset {
  std::string_view name;          // "index.html", "console.js", ...
  std::string_view content_type;  // from the file's extension
  std::string_view bytes;
};

// The file called name, nullptr when there is none.
const ConsoleAsset* FindConsoleAsset(std::string_view name);

}  // namespace opsview
