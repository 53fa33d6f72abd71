// Reading, writing and moving in the converter's open files on DOS.  DOS
// moves at most 0xFFFF bytes a call; the converter's buffers are smaller,
// but longer requests are cut into pieces all the same.
#include "platform.h"

#include "dos_files.h"
#include "open_files.h"

using namespace dos_layer;

namespace {
constexpr uint32_t most_per_call = 0x8000;

uint16_t next_part(uint32_t left) {
    return uint16_t(left < most_per_call ? left : most_per_call);
}
}  // namespace

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    if (!is_open(file)) return -1;
    char* into = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint16_t part = next_part(count - done);
        int32_t got = dos::read_file(file, into + done, part);
        if (got < 0) return -1;
        done += uint32_t(got);
        if (got < part) break;
    }
    return int32_t(done);
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    if (!is_open(file)) return false;
    const char* from = static_cast<const char*>(bytes);
    uint32_t done = 0;
    while (done < count) {
        uint16_t part = next_part(count - done);
        if (dos::write_file(file, from + done, part) != part) return false;
        done += part;
    }
    return true;
}

bool platform::seek(handle file, uint32_t offset) {
    uint32_t position;
    return is_open(file) && dos::seek_file(file, 0, offset, &position);
}

bool platform::length(handle file, uint32_t* bytes) {
    // The end is found by moving there; the position is put back after.
    uint32_t position;
    return is_open(file) && dos::seek_file(file, 1, 0, &position) &&
           dos::seek_file(file, 2, 0, bytes) && dos::seek_file(file, 0, position, &position);
}

bool platform::sync(handle file) {
    return is_open(file) && dos::commit_file(file);
}

void platform::close(handle file) {
    close_and_remove(file);
}
