// SPDX-License-Identifier: MIT
// platform.h's reads, writes, seek and length over the table of open files,
// for the layers whose raw calls take an offset (positioned_files.h).
#include "positioned_files.h"

#include "platform.h"

using open_files::open_file;

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    int32_t got = positioned_layer::read_at(f->native, buffer, count, f->position);
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return got;
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (!positioned_layer::write_at(f->native, bytes, count, f->position)) return false;
    f->position += count;
    return true;
}

bool platform::seek(handle file, uint32_t offset) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    f->position = offset;
    return true;
}

bool platform::length(handle file, uint32_t* bytes) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    uint64_t known = 0;
    if (!positioned_layer::length(f->native, &known) || known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

int32_t platform::read_at(handle file, uint32_t offset, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    return f != nullptr ? positioned_layer::read_at(f->native, buffer, count, offset) : -1;
}

bool platform::write_at(handle file, uint32_t offset, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    return f != nullptr && positioned_layer::write_at(f->native, bytes, count, offset);
}
