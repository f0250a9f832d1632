// The tree family's model file: the library's JSON form of the model as the
// plain text of a sealed file.
#pragma once

#include <string>

#include "core/status.h"
#include "families/boostedtrees/booster.h"

namespace boostedtrees {

core::Status WriteModel(const std::string& path, const Booster& model, const std::string& passphrase);
// A damaged file, one sealed with another passphrase and one that does not
// hold a tree model are errors.
core::Result<Booster> ReadModel(const std::string& path, const std::string& passphrase);

}  // namespace boostedtrees
