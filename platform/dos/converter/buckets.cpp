// Buckets on DOS: ordinary files SYSTEM\VELTnnnn.TMP under names of the
// converter's own, each created with 5Bh so that an existing file is never
// touched (DOSBox's 5Ah hands out the same names in every session and
// truncates a file of that name).  A taken name is skipped.  The file is
// removed when the bucket is closed and when the process ends.
#include "platform.h"

#include "dos_files.h"
#include "open_files.h"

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

platform::handle platform::create_temp() {
    char path[bucket_path_size];
    for (uint16_t tries = 0; tries < name_count; ++tries) {
        uint16_t number = next_number;
        next_number = uint16_t((next_number + 1) % name_count);
        bucket_path(number, path);
        uint16_t error;
        int handle = dos::create_new_file(path, &error);
        if (handle >= 0) {
            if (!track(handle, file_role::bucket, number)) {
                dos::delete_file(path);
                return no_handle;
            }
            return handle;
        }
        if (!name_taken(error, path)) return no_handle;
    }
    return no_handle;
}
