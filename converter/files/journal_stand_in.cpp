// SPDX-License-Identifier: MIT
// A stand-in for the layers' calls on the tree's journal (platform.h), over
// their calls on files by name in SYSTEM, until each layer has its own:
// the journal is SYSTEM's KORVALD.HCJ, and the tree is opened without being
// created only when SYSTEM holds it.
#include "platform.h"
#include "station_names.h"

platform::handle platform::open_existing_tree() {
    if (!find_station_file(station_names::tree)) return tree_absent;
    return open_tree();
}

platform::journal_state platform::find_journal() {
    return find_station_file(station_names::tree_log) ? journal_state::present
                                                      : journal_state::absent;
}

platform::handle platform::open_journal() { return open_station_file(station_names::tree_log); }

platform::handle platform::create_journal() { return create_station_file(station_names::tree_log); }

bool platform::delete_journal() {
    return !find_station_file(station_names::tree_log) || delete_file(station_names::tree_log);
}

bool platform::flush_tree_directory() { return flush_directory(); }

uint32_t platform::tree_length_limit(handle) { return 0x7FFFFFFF; }
