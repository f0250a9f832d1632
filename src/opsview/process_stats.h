// What the operating system says of this process (Linux /proc).
#pragma once

#include <cstdint>

namespace opsview {

struct ProcessStats {
  uint64_t resident_bytes = 0;
  uint64_t virtual_bytes = 0;
  uint64_t threads = 0;
  uint64_t open_files = 0;
};

// Read from /proc/self; a value that cannot be read stays 0.
ProcessStats ReadProcessStats();

}  // namespace opsview
