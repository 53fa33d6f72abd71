// get_vector and peek_byte from a memory image file, as on POSIX: the file
// that DRVPROBE_IMAGE names, opened at the first read and read a few bytes
// at a time.  Whatever cannot be read (no variable, no file, not a file on
// disk, an address past the end) makes the handler or that one byte
// unreachable, which the probe takes as no match.
#include <stdint.h>
#include <windows.h>

#include "layer.h"
#include "memory.h"
#include "standard_handles.h"

namespace {

HANDLE image = INVALID_HANDLE_VALUE;
bool image_opened = false;
// False when the vector itself could not be read: its handler is nowhere.
bool handler_reachable = true;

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

// Reads count bytes at a linear address; false unless all of them are there.
bool read_image(uint32_t linear, uint8_t* buffer, DWORD count) {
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

uint16_t little_endian_word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

// Vector v is the four bytes at 4 * v: the offset, then the segment.
far_address get_vector(uint8_t vector) {
    uint8_t entry[4];
    far_address handler = {0, 0};
    handler_reachable = read_image(4u * vector, entry, sizeof entry);
    if (handler_reachable) {
        handler.offset = little_endian_word(entry);
        handler.segment = little_endian_word(entry + 2);
    }
    return handler;
}

// seg:off is linear address seg * 16 + off, up to FFFF:FFFF = 10FFEFh.
bool peek_byte(far_address address, uint8_t* value) {
    if (!handler_reachable) return false;
    const uint32_t linear = address.segment * 16u + address.offset;
    return read_image(linear, value, 1);
}

void close_memory_image() {
    if (image != INVALID_HANDLE_VALUE) {
        CloseHandle(image);
        image = INVALID_HANDLE_VALUE;
    }
}
