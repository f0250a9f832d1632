/*
 * Gates bulky output behind one flag; SetQuietSetting changes it together with the console's line
 * filter, so "1" both stops dumps and restricts the lines printed elsewhere.
 */
#include "core/console_dump.h"

#include <atomic>

#include "core/console.h"

namespace console {
namespace {

std::atomic<bool> dumps{true};

}  // namespace

void SetQuietSetting(std::string_view value) {
  dumps.store(value != "1", std::memory_order_relaxed);
  SetStampedLinesOnly(value == "1");
}
bool DumpsEnabled() { return dumps.load(std::memory_order_relaxed); }

void Dump(std::string_view text) {
  if (DumpsEnabled()) PrintLine(text);
}
void DumpRaw(std::string_view text) {
  if (DumpsEnabled()) PrintRaw(text);
}

}  // namespace console
