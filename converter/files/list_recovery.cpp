// SPDX-License-Identifier: MIT
// The recovery of a stopped replacement of the list, by the files present.
#include "list_recovery.h"

#include "platform.h"
#include "station_names.h"

bool recover_list() {
    using namespace station_names;
    if (!platform::find_station_file(list) && platform::find_station_file(old_list)) {
        if (!platform::find_station_file(new_list) || !platform::rename_file(new_list, list)) {
            platform::rename_file(old_list, list);
        }
        platform::flush_directory();
    }
    if (platform::find_station_file(list)) {
        platform::delete_file(new_list);  // where it stays, the next run deletes it
        return platform::delete_file(old_list) || !platform::find_station_file(old_list);
    }
    return !platform::find_station_file(old_list);
}
