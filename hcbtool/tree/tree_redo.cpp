// SPDX-License-Identifier: MIT
// The redo's bytes and its test of belonging (tree_redo.h).
#include "tree_redo.h"

#include <string.h>

#include "crc32.h"

namespace {

const uint8_t redo_magic[8] = {'K', 'V', 'H', 'C', 'B', 'R', 'D', '1'};
constexpr size_t head_size = 32;

// Shifts fix the byte order whatever the host's: 0x0200 in 4 bytes is put as 00 02 00 00.
void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get_le(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// Rounds up, so a part of a sector counts: 1000 bytes are 2 sectors, 1024 also 2, and 0 none.
uint64_t sectors_of(uint64_t length) { return (length + redo_sector - 1) / redo_sector; }

// The bytes of sector i of a file of this length.
uint64_t sector_size(uint64_t i, uint64_t length) {
    // i must be below sectors_of(length), or the subtraction wraps. With length 1000, sector 1
    // would end at 1024, so its size is 1000 - 512 = 488.
    uint64_t end = (i + 1) * redo_sector;
    return (end < length ? end : length) - i * redo_sector;
}

}  // namespace

// Must run before the tree changes, since both the image's tail and the CRCs are read from the old
// bytes. On false, redo may be partly filled.
bool make_redo(tree_reader& old_tree, const std::vector<uint8_t>& new_tree, redo_contents* redo) {
    uint64_t old_length = old_tree.length();
    uint64_t new_length = new_tree.size();
    if (new_length > old_length) return false;
    redo->old_length = old_length;
    redo->new_length = new_length;
    uint64_t image_length = sectors_of(new_length) * redo_sector;
    // With N = 700 and O = 900, two sectors would be 1024 bytes, so the image stops at 900 and its
    // bytes 700 to 899 come from the old tree. With O = 5000 it would be 1024 long.
    if (image_length > old_length) image_length = old_length;
    redo->image.assign(new_tree.begin(), new_tree.end());
    redo->image.resize(size_t(image_length));
    if (image_length > new_length &&
        old_tree.read_span(new_length, redo->image.data() + new_length,
                           size_t(image_length - new_length)) != read_status::whole) {
        return false;
    }
    redo->old_sector_crcs.clear();
    uint8_t sector[redo_sector];
    // Sectors past the image get a CRC too: the copy never writes them, but redo_fits must still
    // see whether they changed.
    for (uint64_t i = 0; i < sectors_of(old_length); ++i) {
        size_t size = size_t(sector_size(i, old_length));
        if (old_tree.read_span(i * redo_sector, sector, size) != read_status::whole) return false;
        redo->old_sector_crcs.push_back(crc32_of(sector, size));
    }
    return true;
}

std::vector<uint8_t> encode_redo(const redo_contents& redo) {
    std::vector<uint8_t> out(redo_magic, redo_magic + sizeof redo_magic);
    put_le(out, redo.old_length, 8);
    put_le(out, redo.new_length, 8);
    put_le(out, redo.image.size(), 8);
    for (uint32_t crc : redo.old_sector_crcs) put_le(out, crc, 4);
    out.insert(out.end(), redo.image.begin(), redo.image.end());
    // The CRC is computed before put_le appends, so it covers everything but itself.
    put_le(out, crc32_of(out.data(), out.size()), 4);
    return out;
}

bool decode_redo(const std::vector<uint8_t>& bytes, redo_contents* redo) {
    if (bytes.size() < head_size + 4 || memcmp(bytes.data(), redo_magic, sizeof redo_magic) != 0) {
        return false;
    }
    uint64_t old_length = get_le(bytes.data() + 8, 8);
    uint64_t new_length = get_le(bytes.data() + 16, 8);
    uint64_t image_length = get_le(bytes.data() + 24, 8);
    uint64_t sectors = sectors_of(old_length);
    // The parts must add up to the size exactly: O = 900, N = 700 and I = 900 need 32 + 4 * 2 +
    // 900 + 4 = 944 bytes.
    if (new_length > old_length || image_length < new_length || image_length > old_length ||
        bytes.size() != head_size + 4 * sectors + image_length + 4) {
        return false;
    }
    size_t body = bytes.size() - 4;
    // Checked before redo is touched, so a failed decode leaves the caller's contents as they
    // were.
    if (crc32_of(bytes.data(), body) != uint32_t(get_le(bytes.data() + body, 4))) return false;
    redo->old_length = old_length;
    redo->new_length = new_length;
    redo->old_sector_crcs.clear();
    const uint8_t* at = bytes.data() + head_size;
    for (uint64_t i = 0; i < sectors; ++i, at += 4) {
        redo->old_sector_crcs.push_back(uint32_t(get_le(at, 4)));
    }
    // The loop has moved at past the CRC table, to the image's first byte.
    redo->image.assign(at, at + image_length);
    return true;
}

redo_fit redo_fits(const redo_contents& redo, tree_reader& tree) {
    uint64_t length = tree.length();
    uint8_t sector[redo_sector];
    // A finished copy has this length. When N equals O an unfinished one has it too, so a mismatch
    // here is no verdict and falls through to the test by sectors.
    if (length == redo.new_length) {
        bool all_new = true;
        for (uint64_t i = 0; all_new && i < sectors_of(length); ++i) {
            size_t size = size_t(sector_size(i, length));
            if (tree.read_span(i * redo_sector, sector, size) != read_status::whole) {
                return redo_fit::unreadable;
            }
            all_new = memcmp(sector, redo.image.data() + i * redo_sector, size) == 0;
        }
        if (all_new) return redo_fit::done;
    }
    if (length != redo.old_length) return redo_fit::foreign;
    // A copy stopped between two writes of which the first was cut short
    // leaves one sector that begins with the image's bytes and ends with the
    // old ones, where every sector before it holds the image and every one
    // after it the old tree.
    bool all_new_before = true;
    // Set at the one sector that is part image, part old; after it only sectors that match the old
    // CRC may follow.
    bool past_the_front = false;
    for (uint64_t i = 0; i < sectors_of(length); ++i) {
        size_t size = size_t(sector_size(i, length));
        uint64_t at = i * redo_sector;
        if (tree.read_span(at, sector, size) != read_status::whole) return redo_fit::unreadable;
        const uint8_t* image = redo.image.data() + at;
        // A sector beyond the image can only be old; the test also keeps memcmp within the image.
        bool in_image = at + size <= redo.image.size();
        bool is_new = in_image && memcmp(sector, image, size) == 0;
        bool is_old = crc32_of(sector, size) == redo.old_sector_crcs[size_t(i)];
        // Without such a mixed sector, new and old ones may alternate freely, as a disk may have
        // kept any of those written. A sector alike in both trees passes on either side.
        if (is_new && !is_old && past_the_front) return redo_fit::foreign;
        if (!is_new && !is_old) {
            bool front = in_image && all_new_before && !past_the_front && sector[0] == image[0];
            if (!front) return redo_fit::foreign;
            past_the_front = true;
        }
        if (!is_new) all_new_before = false;
    }
    // This includes a tree that holds the whole image but still has length O above N: the copy is
    // made again and the length cut.
    return redo_fit::belongs;
}
