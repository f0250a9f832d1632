/*
 * Builds names and paths by string work alone, without looking at the disk. A CSV path is cut to
 * its base name, a suffix turns that into a key or model name, and PathIn joins a name to a
 * folder. PathIn checks nothing it joins, so a name taken from a request has to pass IsSafeName
 * first.
 */
#include "modelfiles/names.h"

namespace modelfiles {

std::string BaseName(std::string_view csvpath) {
  const size_t slash = csvpath.rfind('/');
  std::string_view file = slash == std::string_view::npos ? csvpath : csvpath.substr(slash + 1);
  // The dot is sought after the folder is cut off, so "my.dir/sales" gives "sales", not "my".
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

std::string AlgorithmKey(std::string_view csvpath) { return BaseName(csvpath) + kKeySuffix; }

std::string ModelName(std::string_view csvpath, std::string_view suffix) {
  return BaseName(csvpath) + std::string(suffix);
}

bool IsSafeName(std::string_view name) {
  return name.find_first_of("/\\") == std::string_view::npos && name != "..";
}

std::string PathIn(std::string_view folder, std::string_view name, std::string_view suffix) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size() + suffix.size());
  path.append(folder).append(1, '/').append(name).append(suffix);
  return path;
}

std::string ModelsFolderOrDefault(std::string_view folder) {
  return folder.empty() ? std::string(kDefaultModelsFolder) : std::string(folder);
}

std::string DeployFolder(std::string_view folder) { return PathIn(folder, kDeployFolderName); }

std::string ModelPath(std::string_view folder, std::string_view model, int usedeploy) {
  return PathIn(usedeploy != 0 ? DeployFolder(folder) : std::string(folder), model);
}

}  // namespace modelfiles
