#include "deploy/deploycopy.h"

#include "core/console.h"
#include "core/files.h"

namespace algoutils {

core::Result<std::string> Deploycopy(const std::string& src, const std::string& dst) {
  auto bytes = core::ReadFile(src);
  if (!bytes.ok()) {
    console::WarnShort("Deploycopy Algoutils - " + bytes.message());
    return bytes.status();
  }
  // Replaced through a temporary file so a reader of the deploy folder never
  // sees half a model.
  core::Status written = core::WriteFileAtomic(dst, *bytes, 0644);
  if (!written.ok()) {
    console::ErrorShort("Deploycopy Algoutils - " + written.message());
    return written;
  }
  return std::string("1");
}

}  // namespace algoutils
