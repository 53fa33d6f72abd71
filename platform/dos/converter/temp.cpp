// SPDX-License-Identifier: MIT
// Buckets on DOS: ordinary files SYSTEM\VELTnnnn.TMP under names of the
// converter's own, each created with 5Bh so that an existing file is never
// touched (DOSBox's 5Ah hands out the same names in every session and
// truncates a file of that name).  A taken name is skipped.  The file is
// removed when the bucket is closed and when the process ends (by the
// shared table, through remove_bucket).
#include "dos_files.h"
#include "layer.h"

using namespace dos_layer;

namespace {

constexpr uint16_t name_count = 10000;
uint16_t next_number = 0;

// DOS answers a taken name with "file exists", or with "access denied" or
// another code when a directory holds it (DOSBox does so): whatever the code,
// a name that exists is taken, and any other failure is final.
bool name_taken(uint16_t error, const char* path) {
    return error == dos::error_file_exists || dos::file_exists(path);
}

}  // namespace

void dos_layer::bucket_path(uint16_t number, char* path) {
    // SYSTEM\VELTnnnn.TMP with the number in four decimal digits.
    const char* from = bucket_pattern;
    for (int i = 0; i < bucket_path_size; ++i) path[i] = from[i];
    for (int digit = 14; digit >= 11; --digit) {
        path[digit] = char('0' + number % 10);
        number = uint16_t(number / 10);
    }
}

void file_layer::remove_bucket(const open_files::open_file& file) {
    char path[bucket_path_size];
    bucket_path(file.tag, path);
    dos::delete_file(path);
}

platform::handle platform::create_temp() {
    char path[bucket_path_size];
    for (uint16_t tries = 0; tries < name_count; ++tries) {
        uint16_t number = next_number;
        next_number = uint16_t((next_number + 1) % name_count);
        bucket_path(number, path);
        uint16_t error;
        int handle = dos::create_new_file(path, &error);
        if (handle >= 0) return open_files::track(handle, open_files::file_role::bucket, number);
        if (!name_taken(error, path)) return no_handle;
    }
    return no_handle;
}
