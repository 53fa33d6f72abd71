// The same descent as insertion, without writing: a place with fewer than 23
// bytes behind it is free, so the key is not there; a link beyond the end, a
// negative link, a field without its zero and a place visited twice are
// damage.
#include "tree_lookup.h"

#include <unordered_set>

namespace {

lookup_result result(lookup_status status, uint64_t offset) {
    lookup_result answer;
    answer.status = status;
    answer.offset = offset;
    answer.record = hcb_record();
    return answer;
}

}  // namespace

lookup_result lookup_call(tree_reader& reader, const char* call) {
    // A sound descent never comes back to a place it has read: the second
    // visit is damage, found at once however long the file is.
    std::unordered_set<uint64_t> visited;
    uint64_t place = 0;
    for (;;) {
        if (!visited.insert(place).second) return result(lookup_status::damaged, place);
        uint8_t raw[hcb_record_size];
        read_status got = reader.read(place, raw);
        if (got == read_status::failed) return result(lookup_status::read_failed, place);
        if (got == read_status::short_read) return result(lookup_status::not_found, place);
        lookup_result answer = result(lookup_status::found, place);
        hcb_decode(raw, &answer.record);
        const hcb_record& record = answer.record;
        if (!hcb_field_terminated(record.call) || !hcb_field_terminated(record.bbs)) {
            return result(lookup_status::damaged, place);
        }
        int order = hcb_key_compare(call, record.call);
        if (order == 0) return answer;
        int32_t link = order < 0 ? record.left : record.right;
        if (link == hcb_no_link) return result(lookup_status::not_found, place);
        // A link to the end, or into a fragment there, is a free place as for
        // insertion; one beyond the end is damage.
        if (link < 0 || uint64_t(link) > reader.length()) {
            return result(lookup_status::damaged, place);
        }
        place = uint64_t(link);
    }
}
