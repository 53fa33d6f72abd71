// The binary file operations of veltrim's Windows layer, and the raw close
// beneath the shared table of open files.  Each handle keeps its own file
// position, passed with every ReadFile and WriteFile; the tree file is read
// and written by the tree store in the core (converter/hcb) at offsets.
#include "layer.h"

using open_files::file_role;
using open_files::open_file;

namespace {

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED where = {};
    where.Offset = DWORD(offset);
    where.OffsetHigh = DWORD(offset >> 32);
    return where;
}

int32_t read_file_at(HANDLE file, void* buffer, uint32_t count, uint64_t offset) {
    OVERLAPPED where = at(offset);
    DWORD done = 0;
    if (ReadFile(file, buffer, count, &done, &where)) return int32_t(done);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool write_file_at(HANDLE file, const void* bytes, uint32_t count, uint64_t offset) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        OVERLAPPED where = at(offset);
        DWORD done = 0;
        if (!WriteFile(file, next, count, &done, &where) || done == 0) return false;
        next += done;
        count -= done;
        offset += done;
    }
    return true;
}

}  // namespace

platform::handle windows_layer::track(HANDLE file, file_role role) {
    return open_files::track(open_files::native_file(file), role);
}

HANDLE windows_layer::native(platform::handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr ? HANDLE(f->native) : INVALID_HANDLE_VALUE;
}

void file_layer::close_file(const open_file& file) { CloseHandle(HANDLE(file.native)); }

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    int32_t got = read_file_at(HANDLE(f->native), buffer, count, f->position);
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return got;
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (!write_file_at(HANDLE(f->native), bytes, count, f->position)) return false;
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
    LARGE_INTEGER size;
    if (!GetFileSizeEx(HANDLE(f->native), &size)) return false;
    uint64_t known = uint64_t(size.QuadPart);
    if (known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr && FlushFileBuffers(HANDLE(f->native));
}

int32_t platform::read_at(handle file, uint32_t offset, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    return f != nullptr ? read_file_at(HANDLE(f->native), buffer, count, offset) : -1;
}

bool platform::write_at(handle file, uint32_t offset, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    return f != nullptr && write_file_at(HANDLE(f->native), bytes, count, offset);
}

bool platform::truncate(handle file, uint32_t length) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = LONGLONG(length);
    return SetFileInformationByHandle(HANDLE(f->native), FileEndOfFileInfo, &end, sizeof end);
}

bool platform::reaches(handle, uint32_t) { return true; }
