// SPDX-License-Identifier: MIT
// The table of open files and the clean-up policy shared by every platform
// layer (see open_files.h).
#include "open_files.h"

namespace open_files {
namespace {

open_file table[table_size];
void (*tree_closing)() = nullptr;
uint32_t tree_opens = 0;

// Keeps the compiler from moving table stores across it, so that a signal
// handler never sees an entry's role before its other fields.
inline void order_for_handlers() { __atomic_signal_fence(__ATOMIC_SEQ_CST); }

bool is_open(platform::handle file) {
    return file >= 0 && file < table_size && table[file].role != file_role::none;
}

// Closes the file and removes what must not outlive it.
void close_entry(open_file& file) {
    if (!file.closed) {
        if (file.role == file_role::tree && tree_closing != nullptr) tree_closing();
        file_layer::close_file(file);
        file.closed = true;
    }
    if (file.role == file_role::bucket) {
        file_layer::remove_bucket(file);
    } else if (file.role == file_role::new_list) {
        file_layer::remove_new_list(file);
    }
}

}  // namespace

platform::handle track(native_file native, file_role role, uint16_t tag) {
    open_file entry = {native, 0, 0, tag, file_role::none, false};
    if (role == file_role::tree) ++tree_opens;
    for (int i = 0; i < table_size; ++i) {
        if (table[i].role != file_role::none) continue;
        table[i] = entry;
        order_for_handlers();
        table[i].role = role;
        return i;
    }
    entry.role = role;
    close_entry(entry);
    return platform::no_handle;
}

open_file* find(platform::handle file) { return is_open(file) ? &table[file] : nullptr; }

void forget(platform::handle file) {
    if (is_open(file)) table[file].role = file_role::none;
}

void close(platform::handle file) {
    if (!is_open(file)) return;
    close_entry(table[file]);
    order_for_handlers();
    table[file].role = file_role::none;
}

void close_all() {
    for (int i = 0; i < table_size; ++i) close(i);
}

void end_run() {
    // Open files first: an unfinished new list must be closed before any
    // file of the list's names is renamed or deleted.
    close_all();
    file_layer::settle_list();
}

void on_tree_close(void (*before_close)()) { tree_closing = before_close; }

uint32_t trees_opened() { return tree_opens; }

void forget_all() {
    for (int i = 0; i < table_size; ++i) forget(i);
}

}  // namespace open_files

void platform::close(handle file) { open_files::close(file); }
