// Recently read model files, kept decoded for the prediction entry. Reading a
// formula or boosting model (decrypting, parsing the JSON, building the trees)
// costs far more than predicting one row with it, and the same few models
// serve request after request.
#pragma once

#include <string>

#include "core/status.h"
#include "families/symreg/model_file.h"

namespace symreg {

// readModel(path, passphrase), answered from memory while the file is the very file read
// before: the same device, inode, size, modification and change times, and
// the same passphrase. Training replaces a model file by renaming a new one
// over it, which gives a new inode; any other write changes the times. Only
// models that decoded, from files last written over a second ago, are kept
// (errors are read, and reported, every time).
// At most kModelCacheSize models are kept; the least recently used goes first.
// Safe to call from several threads; the models are immutable.
core::Result<serialModel> readModelCached(const std::string& path, const std::string& passphrase);

inline constexpr size_t kModelCacheSize = 32;

}  // namespace symreg
