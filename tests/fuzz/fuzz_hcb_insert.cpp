// SPDX-License-Identifier: MIT
// Fuzz target: hcb_insert over arbitrary tree-file bytes (cycles, links into
// records, fragments, negative links, status bytes).  It must end, never
// crash, and write exactly what an independent walk of the same bytes says
// the insertion calls for: nothing, the one updated record, or the one
// parent and the one new record (each whole, or in parts that lie within
// it: the tree store writes a record's texts and its links apart).
//
// Input: byte 0 picks the callsign's length (1-6), byte 1 the BBS's (0-6),
// then the characters of both, then the file's bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "fuzz_station.h"
#include "hcb_insert.h"
#include "memory_platform.h"
#include "platform.h"
#include "tree_bytes.h"
#include "tree_store.h"

namespace {

using tree_layout::record_size;

enum class outcome { damaged, unchanged, updated, appended };

struct expected_insert {
    outcome result;
    std::string file;            // the bytes afterwards
    std::set<uint32_t> written;  // offsets of the 23-byte writes
    bool beyond_step_limit;      // the walk read more records than the file holds
};

bool terminated(const std::string& bytes, size_t at) {
    for (size_t i = 0; i < 7; ++i) {
        if (bytes[at + i] == 0) return true;
    }
    return false;
}

uint8_t key_byte(char c) {
    uint8_t b = uint8_t(c);
    return b >= 'a' && b <= 'z' ? uint8_t(b - 32) : b;
}

int compare_keys(const std::string& call, const std::string& bytes, size_t at) {
    for (size_t i = 0;; ++i) {
        uint8_t x = i < call.size() ? key_byte(call[i]) : 0;
        uint8_t y = key_byte(bytes[at + i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void write_at(std::string* file, size_t at, const std::string& record) {
    if (file->size() < at + record_size) file->resize(at + record_size, '\0');
    file->replace(at, record_size, record);
}

expected_insert walk(const std::string& file, const std::string& call, const std::string& bbs) {
    expected_insert e{outcome::damaged, file, {}, false};
    size_t length = file.size();
    std::set<size_t> visited;
    size_t reads = 0;
    size_t place = 0;
    for (;;) {
        ++reads;
        if (reads > length / record_size + 1) e.beyond_step_limit = true;
        if (place > length) return e;  // a link beyond the end is damage
        if (place + record_size > length) {
            e.result = outcome::appended;
            write_at(&e.file, place, record_bytes(call, bbs));
            e.written.insert(uint32_t(place));
            return e;
        }
        if (!terminated(file, place + 1) || !terminated(file, place + 8)) return e;
        int order = compare_keys(call, file, place + 1);
        if (order == 0) {
            std::string stored_bbs(file.c_str() + place + 8);
            if (stored_bbs == bbs || file[place] != 0) {
                e.result = outcome::unchanged;
                return e;
            }
            std::string record = file.substr(place, record_size);
            record.replace(8, 7, std::string(7, '\0'));
            record.replace(1, call.size() + 1, call + '\0');
            record.replace(8, bbs.size() + 1, bbs + '\0');
            record[0] = 0;
            write_at(&e.file, place, record);
            e.written.insert(uint32_t(place));
            e.result = outcome::updated;
            return e;
        }
        size_t link_field = place + (order < 0 ? 15 : 19);
        int32_t link = link_at(file, link_field);
        if (link == -1) {
            std::string parent = file.substr(place, record_size);
            put_link(parent, link_field - place, int32_t(length));
            write_at(&e.file, length, record_bytes(call, bbs));
            write_at(&e.file, place, parent);
            e.written = {uint32_t(place), uint32_t(length)};
            e.result = outcome::appended;
            return e;
        }
        if (link < 0) return e;
        visited.insert(place);
        if (visited.count(size_t(link)) != 0) return e;
        place = size_t(link);
    }
}

std::string text_from(const uint8_t* data, size_t size, size_t* at, size_t count,
                      const char* alphabet) {
    std::string text;
    size_t letters = strlen(alphabet);
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = *at < size ? data[(*at)++] : 0;
        text += alphabet[b % letters];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t at = 2;
    std::string call =
        text_from(data, size, &at, size_t(data[0] % 6 + 1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    std::string bbs =
        text_from(data, size, &at, size_t(data[1] % 7), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    std::string file(reinterpret_cast<const char*>(data + at), size - at);
    fuzz_station::emptied_at_end emptied;

    expected_insert e = walk(file, call, bbs);

    fuzz_station::start(64 * 1024);
    memory_platform::current().files["KORVALD.HCB"].bytes = file;
    platform::handle tree = platform::open_tree();
    if (!tree_store::attach(tree, 1)) abort();
    uint32_t count = 0;
    insert_result result = hcb_insert(call.c_str(), bbs.c_str(), &count);
    tree_store::flush();
    tree_store::let_go();
    platform::close(tree);
    const std::string& after = memory_platform::current().files["KORVALD.HCB"].bytes;

    std::set<uint32_t> written;
    for (const std::string& line : memory_platform::current().log) {
        unsigned offset = 0, bytes = 0;
        if (sscanf(line.c_str(), "write KORVALD.HCB @%u %u", &offset, &bytes) != 2) continue;
        bool within = false;
        for (uint32_t place : e.written) {
            if (place <= offset && offset + bytes <= place + record_size) {
                within = true;
                written.insert(place);
            }
        }
        if (!within) abort();
    }

    bool damaged = result == insert_result::damaged;
    if (damaged && (e.result == outcome::damaged || e.beyond_step_limit)) {
        if (after != file || !written.empty() || count != 0) abort();
        return 0;
    }
    outcome got = result == insert_result::unchanged  ? outcome::unchanged
                  : result == insert_result::updated  ? outcome::updated
                  : result == insert_result::appended ? outcome::appended
                                                      : outcome::damaged;
    if (result == insert_result::read_failed || result == insert_result::write_failed) abort();
    if (got != e.result || after != e.file || written != e.written) abort();
    if (count != (got == outcome::appended ? 1u : 0u)) abort();
    return 0;
}
