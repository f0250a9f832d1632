// Local deployment: a byte copy of one model or record file.
#pragma once

#include <string>

#include "core/status.h"

namespace algoutils {

// Copies the bytes of src to dst (created or replaced, permissions 0644 less
// the file-creation mask). The destination folder must already exist.
// Returns "1" on success; failures print a console line and return the
// operating system's error text ("open <path>: <reason>").
core::Result<std::string> Deploycopy(const std::string& src, const std::string& dst);

}  // namespace algoutils
