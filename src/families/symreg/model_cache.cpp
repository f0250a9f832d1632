/*
 * Answers model reads through the shared file cache, with readModel as the loader when the file
 * itself must be read.
 */
#include "families/symreg/model_cache.h"

#include "modelfiles/file_cache.h"

namespace symreg {

core::Result<std::shared_ptr<const serialModel>> readModelCached(const std::string& path,
                                                                 const std::string& passphrase) {
  return modelfiles::ReadThrough<serialModel>(path, passphrase, [&] { return readModel(path, passphrase); });
}

}  // namespace symreg
