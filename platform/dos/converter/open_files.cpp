// The table of open files, indexed by DOS handle.  A program has 20 handles
// unless it asks DOS for more, and the converter never does.
#include "open_files.h"

#include "dos_files.h"

namespace dos_layer {

const char list_path[] = "SYSTEM\\KORVALD.HBB";
const char new_list_path[] = "SYSTEM\\KORVALD.HBN";
const char old_list_path[] = "SYSTEM\\KORVALD.HBO";
const char tree_path[] = "SYSTEM\\KORVALD.HCB";
const char bucket_pattern[] = "SYSTEM\\VELT????.TMP";

namespace {

constexpr int table_size = 20;

open_file files[table_size];

bool in_table(int handle) { return handle >= 0 && handle < table_size; }

}  // namespace

void bucket_path(uint16_t number, char* path) {
    // SYSTEM\VELTnnnn.TMP with the number in four decimal digits.
    const char* from = bucket_pattern;
    for (int i = 0; i < bucket_path_size; ++i) path[i] = from[i];
    for (int digit = 14; digit >= 11; --digit) {
        path[digit] = char('0' + number % 10);
        number = uint16_t(number / 10);
    }
}

bool track(int handle, file_role role, uint16_t bucket_number) {
    if (!in_table(handle)) {
        dos::close_file(handle);
        return false;
    }
    files[handle] = open_file{role, bucket_number, 0, 0, false};
    return true;
}

open_file* find(int handle) {
    if (!in_table(handle) || files[handle].role == file_role::none) return nullptr;
    return &files[handle];
}

void forget(int handle) {
    if (in_table(handle)) files[handle].role = file_role::none;
}

void close_and_remove(int handle) {
    open_file* file = find(handle);
    if (file == nullptr) return;
    if (!file->closed) {
        dos::close_file(handle);
        file->closed = true;
    }
    if (file->role == file_role::bucket) {
        char path[bucket_path_size];
        bucket_path(file->bucket_number, path);
        dos::delete_file(path);
    } else if (file->role == file_role::new_list) {
        dos::delete_file(new_list_path);
    }
    forget(handle);
}

void close_all() {
    for (int handle = 0; handle < table_size; ++handle) close_and_remove(handle);
}

bool holds_at_least(const char* path, uint32_t bytes) {
    uint16_t error;
    int handle = dos::open_file(path, dos::access_read, &error);
    if (handle < 0 || !track(handle, file_role::plain)) return false;
    uint32_t length;
    bool known = dos::seek_file(handle, 2, 0, &length);
    close_and_remove(handle);
    return known && length >= bytes;
}

}  // namespace dos_layer
