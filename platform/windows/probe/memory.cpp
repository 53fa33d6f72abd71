// SPDX-License-Identifier: MIT
// The memory image file of drvprobe on Windows (probe/memory_image.h), as
// on POSIX: the file that DRVPROBE_IMAGE names, opened at the first read and
// read a few bytes at a time; only a file on disk is taken.
#include <stdint.h>
#include <windows.h>

#include "layer.h"
#include "memory_image.h"
#include "standard_handles.h"

namespace {

HANDLE image = INVALID_HANDLE_VALUE;
bool image_opened = false;

HANDLE open_image() {
    wchar_t name[32768];
    DWORD length = GetEnvironmentVariableW(L"" DRVPROBE_IMAGE_VARIABLE, name, 32768);
    if (length == 0 || length >= 32768) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && !is_disk_file(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

HANDLE image_file() {
    if (!image_opened) {
        image_opened = true;
        image = open_image();
    }
    return image;
}

}  // namespace

bool read_memory_image(uint32_t linear, uint8_t* buffer, uint32_t count) {
    HANDLE file = image_file();
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    while (done < count) {
        OVERLAPPED at = {};
        at.Offset = linear + done;
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, count - done, &got, &at) || got == 0) return false;
        done += got;
    }
    return true;
}

void close_memory_image() {
    if (image != INVALID_HANDLE_VALUE) {
        CloseHandle(image);
        image = INVALID_HANDLE_VALUE;
    }
}
