// The files beside the tree in SYSTEM on DOS (KORVALD.HCJ, the log of the
// tree's writes).  DOS ignores letter case.  A commit (68h) writes a file's
// buffers and its directory entry; a flush of every buffer (0Dh) makes the
// creates, renames and deletions before it reach the disk before what
// follows.
#include "dos_files.h"
#include "layer.h"

using open_files::file_role;

namespace {

constexpr int path_most = 24;

bool system_path(const char* name, char* path) {
    const char prefix[] = "SYSTEM\\";
    int at = 0;
    for (const char* p = prefix; *p != 0; ++p) path[at++] = *p;
    for (const char* n = name; *n != 0; ++n) {
        if (at == path_most - 1) return false;
        path[at++] = *n;
    }
    path[at] = 0;
    return true;
}

int create_in_system(const char* path) {
    uint16_t error;
    if (dos::is_file(path)) dos::delete_file(path);
    return dos::create_new_file(path, &error);
}

}  // namespace

bool platform::find_station_file(const char* name) {
    char path[path_most];
    return system_path(name, path) && dos::file_exists(path);
}

platform::handle platform::open_station_file(const char* name) {
    char path[path_most];
    uint16_t error;
    if (!system_path(name, path)) return no_handle;
    int handle = dos::open_file(path, dos::access_read_write, &error);
    return handle < 0 ? no_handle : open_files::track(handle, file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    char path[path_most];
    if (!system_path(name, path)) return no_handle;
    int handle = create_in_system(path);
    return handle < 0 ? no_handle : open_files::track(handle, file_role::plain);
}

bool platform::rename_file(const char* from, const char* to) {
    char from_path[path_most];
    char to_path[path_most];
    return system_path(from, from_path) && system_path(to, to_path) &&
           dos::rename_file(from_path, to_path);
}

bool platform::delete_file(const char* name) {
    char path[path_most];
    return system_path(name, path) && dos::delete_file(path);
}

bool platform::flush_directory() {
    dos::flush_buffers();
    return true;
}
