#include "families/symreg/model_cache.h"

#include "core/globals.h"
#include "modelfiles/file_cache.h"

namespace symreg {

core::Result<std::shared_ptr<const serialModel>> readModelCached(const std::string& path) {
  return modelfiles::ReadThrough<serialModel>(path, core::globals::Settings().modelpassphrase,
                                              [&path] { return readModel(path); });
}

}  // namespace symreg
