// SPDX-License-Identifier: MIT
// The in-memory station as the fuzz targets that drive the tree store set
// it up for each input.
#pragma once

#include "memory_platform.h"

namespace fuzz_station {

// An empty station whose tree memory holds every record an input of
// run_fuzz.sh's largest size (8 KiB) can make: tree_memory bytes, not the
// double's 4 MiB, which would be filled again at every input.
inline void start(uint32_t tree_memory) {
    memory_platform::reset();
    memory_platform::current().tree_memory_bytes = tree_memory;
    memory_platform::current().disk_modelled = false;  // no power is cut
}

// Empties the station once the input is judged, so that an input frees all
// it allocates: libFuzzer runs an input that does not once more, to look
// for a leak.
struct emptied_at_end {
    emptied_at_end() = default;
    emptied_at_end(const emptied_at_end&) = delete;
    emptied_at_end& operator=(const emptied_at_end&) = delete;
    ~emptied_at_end() { memory_platform::reset(); }
};

}  // namespace fuzz_station
