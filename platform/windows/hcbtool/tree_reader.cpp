// SPDX-License-Identifier: MIT
// Reads tree records on Windows, each at its own offset, so no file
// position is shared or kept.  Only a file on disk is opened, by its wide
// name; errors are given as the errno values the commands report.
#include "tree_reader.h"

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

tree_reader::~tree_reader() {
    if (file != no_native_file) CloseHandle(file);
}

bool tree_reader::open(const char* path) {
    std::wstring name = wide_path(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        last_error = EISDIR;
        return false;
    }
    HANDLE opened = CreateFileW(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        last_error = errno_of(GetLastError());
        return false;
    }
    file = opened;
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        last_error = EINVAL;
        not_regular = true;
        return false;
    }
    if (!GetFileSizeEx(file, &size)) {
        last_error = errno_of(GetLastError());
        return false;
    }
    file_length = uint64_t(size.QuadPart);
    return true;
}

read_status tree_reader::read(uint64_t offset, uint8_t raw[hcb_record_size]) {
    uint32_t got = 0;
    while (got < hcb_record_size) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset + got);
        at.OffsetHigh = DWORD((offset + got) >> 32);
        DWORD n = 0;
        if (!ReadFile(file, raw + got, hcb_record_size - got, &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return read_status::short_read;
            last_error = errno_of(GetLastError());
            return read_status::failed;
        }
        if (n == 0) return read_status::short_read;
        got += n;
    }
    return read_status::whole;
}
