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

bool name_taken(uint16_t error, const char* path) {
    // Some DOS versions answer a taken name with "access denied".
    return error == dos::error_file_exists ||
           (error == dos::error_access_denied && dos::file_exists(path));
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
