// SPDX-License-Identifier: MIT
// The descent that insertion uses (hcb_descent.h), without writing: a free
// place or a -1 link means the key is not there; damage is damage.
//
// The descent alone finds a cycle by its step bound, one read per record of
// the file: hours for a huge self-linked sparse file.  hcbtool can afford a
// set, so its reader remembers every place read and the descent stops at the
// first place it comes back to, however long the file is.
#include "tree_lookup.h"

#include <unordered_set>

namespace {

struct remembering_reader {
    tree_reader& file;
    uint32_t length;
    std::unordered_set<uint32_t> visited;

    read_status read(uint32_t offset, uint8_t raw[hcb_record_size]) {
        return file.read(offset, raw);
    }

    bool seen_before(uint32_t offset) { return !visited.insert(offset).second; }
};

lookup_result result(lookup_status status, uint64_t offset) {
    lookup_result answer;
    answer.status = status;
    answer.offset = offset;
    answer.record = hcb_record();
    return answer;
}

lookup_status status_of(hcb_met met) {
    switch (met) {
        case hcb_met::record:
            return lookup_status::found;
        case hcb_met::free_place:
        case hcb_met::no_link:
            return lookup_status::not_found;
        case hcb_met::damage:
            return lookup_status::damaged;
        case hcb_met::read_failed:
            break;
    }
    return lookup_status::read_failed;
}

}  // namespace

lookup_result lookup_call(tree_reader& reader, const char* call) {
    remembering_reader remembering{reader, reader.descent_length(), {}};
    hcb_descent descent;
    hcb_met met = hcb_descend(descent, remembering, call);
    lookup_result answer = result(status_of(met), descent.place);
    if (met == hcb_met::record) hcb_decode(descent.raw, &answer.record);
    return answer;
}
