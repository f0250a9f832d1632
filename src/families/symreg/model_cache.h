// Model files of this family, kept decoded for the prediction entry in the
// process's file cache (modelfiles/file_cache.h).
#pragma once

#include <memory>
#include <string>

#include "core/status.h"
#include "families/symreg/model_file.h"

namespace symreg {

// readModel(path, passphrase), answered from memory while the file is the very file read
// before under the same passphrase. Errors are read, and reported, every time.
// Safe to call from several threads; the models are immutable.
core::Result<std::shared_ptr<const serialModel>> readModelCached(const std::string& path,
                                                                 const std::string& passphrase);

}  // namespace symreg
