// SPDX-License-Identifier: MIT
// The run of the converter from the banner to the summary.
#include "veltrim.h"

#include <stdint.h>

#include "console.h"
#include "convert.h"
#include "failure.h"
#include "files/list_recovery.h"
#include "messages.h"
#include "platform.h"
#include "tree_recovery.h"
#include "unorder.h"

namespace {

// One key; a key with an extended code (0 and a second code) counts as
// neither Y nor y.
bool operator_confirms() {
    int key = platform::read_key();
    if (key == 0) {
        platform::read_key();
        return false;
    }
    return key == 'Y' || key == 'y';
}

}  // namespace

int veltrim_run() {
    uint32_t new_records = 0;
    print_line(message::banner);
    print(message::prompt);
    if (!operator_confirms()) return 0;
    if (!platform::lock_station()) fail(message::station_in_use);
    if (!recover_list()) fail(message::list_write_failed);
    platform::handle tree = recover_tree();
    uint32_t lines = unorder_list();
    convert_list(tree, lines, &new_records);
    print(message::done);
    print_number(new_records);
    print(message::records_written);
    return 0;
}
