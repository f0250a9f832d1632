// The folder every path a request names must lie in, when the operator sets
// one (TARNDATAROOT in tarn.env). Unset, a request may name any path the
// process can reach.
#pragma once

#include <string>

#include "core/status.h"

namespace core {

// Settles the folder at start-up from the setting's text: empty leaves paths
// unchecked. The folder is resolved (symbolic links followed) once; a folder
// that cannot be resolved is an error, and then no path passes.
Status SetDataRoot(const std::string& setting);

// Whether a data root is set.
bool DataRootSet();

// Ok when no data root is set, or when path (relative to the working folder)
// resolves, symbolic links followed, to the data root or a path inside it.
// A part of the path that does not exist yet is taken as it is written, so a
// file to be created is checked by the folder it goes into. Otherwise the
// error "<name> <path> is outside TARNDATAROOT <root>".
Status CheckInsideDataRoot(const std::string& name, const std::string& path);

}  // namespace core
