// The binary file operations of veltrim's Windows layer, and the raw close
// beneath the shared table of open files.  Each handle keeps its own file
// position, passed with every ReadFile and WriteFile; the tree file's head
// is read from a fixed cache (tree_cache.h).
#include "layer.h"
#include "tree_cache.h"

using open_files::file_role;
using open_files::open_file;

namespace {

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED where = {};
    where.Offset = DWORD(offset);
    where.OffsetHigh = DWORD(offset >> 32);
    return where;
}

}  // namespace

platform::handle windows_layer::track(HANDLE file, file_role role) {
    if (role == file_role::tree && !tree_cache::attach(file)) {
        CloseHandle(file);
        return platform::no_handle;
    }
    return open_files::track(open_files::native_file(file), role);
}

HANDLE windows_layer::native(platform::handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr ? HANDLE(f->native) : INVALID_HANDLE_VALUE;
}

void file_layer::close_file(const open_file& file) {
    if (file.role == file_role::tree) tree_cache::detach();
    CloseHandle(HANDLE(file.native));
}

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    int32_t got;
    if (f->role == file_role::tree) {
        got = tree_cache::read(buffer, count, f->position);
    } else {
        OVERLAPPED where = at(f->position);
        DWORD done = 0;
        if (ReadFile(HANDLE(f->native), buffer, count, &done, &where)) {
            got = int32_t(done);
        } else {
            got = GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        }
    }
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return got;
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        OVERLAPPED where = at(f->position);
        DWORD done = 0;
        if (!WriteFile(HANDLE(f->native), next, count, &done, &where) || done == 0) return false;
        if (f->role == file_role::tree) tree_cache::wrote(next, done, f->position);
        next += done;
        count -= done;
        f->position += done;
    }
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
    uint64_t known;
    if (f->role == file_role::tree) {
        // Nothing else writes the tree while this run holds the station.
        known = tree_cache::length();
    } else {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(HANDLE(f->native), &size)) return false;
        known = uint64_t(size.QuadPart);
    }
    if (known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr && FlushFileBuffers(HANDLE(f->native));
}
