// SPDX-License-Identifier: MIT
// Gathering the records of a sound tree through the check's walk.
#include "tree_records.h"

#include <string.h>

#include <algorithm>

namespace {

class record_collector : public tree_listener {
public:
    explicit record_collector(gathered_tree& into) : gathered(into) {}

    void on_record(uint64_t offset, const hcb_record& record, uint32_t depth) override {
        kept_record kept;
        kept.offset = offset;
        uint8_t raw[hcb_record_size];
        hcb_encode(record, raw);
        memcpy(kept.bytes, raw, kept_bytes);
        gathered.records.push_back(kept);
        gathered.depth_sum += depth;
        if (depth > gathered.max_depth) gathered.max_depth = depth;
    }

private:
    gathered_tree& gathered;
};

}  // namespace

gathered_tree gather_sound_tree(tree_reader& reader, tree_findings& findings,
                                const check_options& options) {
    gathered_tree gathered;
    record_collector collector(gathered);
    findings = check_tree(reader, &collector, options);
    gathered.reached = gathered.records.size();
    gathered.read_failed = findings.read_failed;
    gathered.dropped_records = findings.unreachable_records;
    gathered.dropped_bytes =
        findings.unreachable_records * hcb_record_size + findings.fragment_bytes;
    return gathered;
}

void sort_by_key(std::vector<kept_record>& records) {
    std::sort(records.begin(), records.end(), [](const kept_record& a, const kept_record& b) {
        return hcb_key_compare(a.call(), b.call()) < 0;
    });
}
