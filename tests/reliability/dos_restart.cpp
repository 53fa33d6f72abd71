// SPDX-License-Identifier: MIT
// The DOS layer's machine restarted.
#include "dos_restart.h"

#include "console.h"
#include "fake_dos.h"
#include "layer.h"
#include "list_recovery.h"
#include "open_files.h"
#include "platform.h"
#include "tree_recovery.h"

namespace fake_dos {

void restart_machine() {
    flush_console();
    dos_layer::release_tree_memory();  // a restart frees every block
    open_files::forget_all();
    drop_open_handles();
    machine& m = current();
    m.console.clear();
    m.fail_call = 0;
    m.stop = false;
    m.disk_capacity = -1;
    m.input = "Y";
}

void recover_station() {
    platform::lock_station();
    recover_list();
    platform::handle tree = recover_tree();
    if (tree >= 0) platform::close(tree);
}

}  // namespace fake_dos
