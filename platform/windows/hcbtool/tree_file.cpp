// SPDX-License-Identifier: MIT
// A tree file's raw reads on Windows: ReadFile at each offset, so that no
// file position is shared or kept.  Only a file on disk is opened, by its
// wide name; errors are given as the errno values the commands report.
#include "tree_file.h"

#include <errno.h>
#include <windows.h>

#include "wide_path.h"

namespace {

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

static_assert(sizeof(HANDLE) == sizeof(native_file), "a HANDLE is held as a native_file");

}  // namespace

opened_file open_tree_file(const char* path) {
    opened_file opened;
    std::wstring name = wide_path(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        opened.error = EISDIR;
        return opened;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        opened.error = errno_of(GetLastError());
        return opened;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        opened.error = EINVAL;
        opened.not_regular = true;
        return opened;
    }
    if (!tree_file_length(file, &opened.length, &opened.error)) {
        CloseHandle(file);
        return opened;
    }
    opened.file = file;
    return opened;
}

bool tree_file_length(native_file file, uint64_t* length, int* error) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        *error = errno_of(GetLastError());
        return false;
    }
    *length = uint64_t(size.QuadPart);
    return true;
}

long long read_tree_file(native_file file, uint64_t offset, uint8_t* bytes, size_t count,
                         int* error) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD asked = count > 0x40000000u ? 0x40000000u : DWORD(count);
    DWORD n = 0;
    if (!ReadFile(file, bytes, asked, &n, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        *error = errno_of(GetLastError());
        return -1;
    }
    return (long long)n;
}

void close_tree_file(native_file file) { CloseHandle(file); }
