// The files beside the tree in SYSTEM on Windows (KORVALD.HCJ, the log of
// the tree's writes).  Windows ignores letter case.  A rename goes through to
// the disk before it returns (MOVEFILE_WRITE_THROUGH), and FlushFileBuffers
// makes a file's data and its entry durable, so the directory needs no flush
// of its own.
#include "layer.h"
#include "standard_handles.h"

namespace {

constexpr int path_most = 32;

// SYSTEM\name as a wide string; names are short ASCII.
bool system_path(const char* name, wchar_t* path) {
    const wchar_t prefix[] = L"SYSTEM\\";
    int at = 0;
    for (const wchar_t* p = prefix; *p != 0; ++p) path[at++] = *p;
    for (const char* n = name; *n != 0; ++n) {
        if (at == path_most - 1) return false;
        path[at++] = wchar_t(*n);
    }
    path[at] = 0;
    return true;
}

bool is_file(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

platform::handle open_in_system(const char* name, DWORD how, open_files::file_role role) {
    wchar_t path[path_most];
    if (!system_path(name, path)) return platform::no_handle;
    if (how == CREATE_ALWAYS && is_file(path)) {
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
    }
    HANDLE file =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    how == CREATE_ALWAYS ? CREATE_NEW : how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return platform::no_handle;
    if (!is_disk_file(file)) {
        CloseHandle(file);
        return platform::no_handle;
    }
    return windows_layer::track(file, role);
}

}  // namespace

bool platform::find_station_file(const char* name) {
    wchar_t path[path_most];
    return system_path(name, path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

platform::handle platform::open_station_file(const char* name) {
    return open_in_system(name, OPEN_EXISTING, open_files::file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    return open_in_system(name, CREATE_ALWAYS, open_files::file_role::plain);
}

bool platform::rename_file(const char* from, const char* to) {
    wchar_t from_path[path_most];
    wchar_t to_path[path_most];
    return system_path(from, from_path) && system_path(to, to_path) &&
           MoveFileExW(from_path, to_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool platform::delete_file(const char* name) {
    wchar_t path[path_most];
    return system_path(name, path) && is_file(path) && DeleteFileW(path);
}

bool platform::flush_directory() { return true; }
