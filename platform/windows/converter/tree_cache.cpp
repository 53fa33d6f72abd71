// The tree file's head in a fixed buffer (tree_cache.h).
#include "tree_cache.h"

#include <string.h>

namespace {

constexpr uint32_t head_bytes = 256 * 1024;
uint8_t head[head_bytes];
uint32_t head_loaded = 0;  // bytes of head that hold the file's bytes
HANDLE tree = INVALID_HANDLE_VALUE;
uint64_t tree_length = 0;

int32_t read_file_at(void* buffer, uint32_t count, uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(tree, buffer, count, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return int32_t(got);
}

}  // namespace

bool tree_cache::attach(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return false;
    tree = file;
    tree_length = uint64_t(size.QuadPart);
    uint32_t wanted = tree_length < head_bytes ? uint32_t(tree_length) : head_bytes;
    int32_t got = read_file_at(head, wanted, 0);
    head_loaded = got > 0 ? uint32_t(got) : 0;
    return true;
}

void tree_cache::detach() {
    tree = INVALID_HANDLE_VALUE;
    head_loaded = 0;
}

int32_t tree_cache::read(void* buffer, uint32_t count, uint64_t offset) {
    if (offset >= tree_length) return 0;
    uint64_t available = tree_length - offset;
    uint32_t wanted = count < available ? count : uint32_t(available);
    if (offset + wanted <= head_loaded) {
        memcpy(buffer, head + offset, wanted);
        return int32_t(wanted);
    }
    return read_file_at(buffer, count, offset);
}

void tree_cache::wrote(const void* bytes, uint32_t count, uint64_t offset) {
    uint64_t end = offset + count;
    if (end > tree_length) tree_length = end;
    // Only a write that continues the cached part or falls inside it is
    // copied in, so the head never holds a gap of bytes not read.
    if (offset > head_loaded || offset >= head_bytes) return;
    uint32_t room = head_bytes - uint32_t(offset);
    uint32_t copied = count < room ? count : room;
    memcpy(head + offset, bytes, copied);
    if (offset + copied > head_loaded) head_loaded = uint32_t(offset + copied);
}

uint64_t tree_cache::length() { return tree_length; }
