// SPDX-License-Identifier: MIT
// The binary file operations of veltrim's Windows layer, and the raw calls
// beneath the shared table of open files.  Each handle keeps its own file
// position there (positioned_files.h); every raw read and write first sets
// the handle's file pointer to its offset and then reads or writes at it.
// On Windows that is a call more than an offset in an OVERLAPPED; under
// Wine an OVERLAPPED costs a round trip to the Wine server for every read
// and write (for the completion it might queue), which made the passes and
// the tree's writes several times slower there.  The tree file is read and
// written by the tree store in the core (converter/hcb) at offsets.
#include "layer.h"
#include "positioned_files.h"

using open_files::file_role;
using open_files::open_file;

namespace {

bool point_at(HANDLE file, uint64_t offset) {
    LARGE_INTEGER where;
    where.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(file, where, nullptr, FILE_BEGIN);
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

int32_t positioned_layer::read_at(open_files::native_file file, void* buffer, uint32_t count,
                                  uint64_t offset) {
    DWORD done = 0;
    if (!point_at(HANDLE(file), offset)) return -1;
    if (ReadFile(HANDLE(file), buffer, count, &done, nullptr)) return int32_t(done);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool positioned_layer::write_at(open_files::native_file file, const void* bytes, uint32_t count,
                                uint64_t offset) {
    const char* next = static_cast<const char*>(bytes);
    if (!point_at(HANDLE(file), offset)) return false;
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(HANDLE(file), next, count, &done, nullptr) || done == 0) return false;
        next += done;
        count -= done;
    }
    return true;
}

bool positioned_layer::length(open_files::native_file file, uint64_t* bytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(HANDLE(file), &size)) return false;
    *bytes = uint64_t(size.QuadPart);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr && FlushFileBuffers(HANDLE(f->native));
}

bool platform::truncate(handle file, uint32_t length) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = LONGLONG(length);
    return SetFileInformationByHandle(HANDLE(f->native), FileEndOfFileInfo, &end, sizeof end);
}

bool platform::reaches(handle, uint32_t) { return true; }
