// Buckets for veltrim on Windows: files in the temporary directory, named
// by GetTempFileNameW (which never picks an existing name) and opened with
// FILE_FLAG_DELETE_ON_CLOSE, so that each is gone once its handle closes,
// however the process ends.
#include "layer.h"

platform::handle platform::create_temp() {
    windows_layer::end_if_stopped();
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD used = GetTempPathW(MAX_PATH + 1, dir);
    if (used == 0 || used > MAX_PATH) return no_handle;
    if (GetTempFileNameW(dir, L"VLT", 0, name) == 0) return no_handle;
    HANDLE file =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return no_handle;
    }
    return windows_layer::track(file, open_files::file_role::bucket);
}

// A bucket goes with its handle.
void file_layer::remove_bucket(const open_files::open_file&) {}
