// One step of the descent at a time: the link's rules, the step bound, the
// read and the soundness of what was read.
#include "hcb_descent.h"

#include "byte_order.h"

hcb_link_kind hcb_classify_link(int32_t link, uint32_t length) {
    if (link == hcb_no_link) return hcb_link_kind::none;
    if (link < 0) return hcb_link_kind::negative;
    uint32_t target = uint32_t(link);
    if (target > length) return hcb_link_kind::past_end;
    if (target == length) return hcb_link_kind::end;
    if (length - target < hcb_record_size) return hcb_link_kind::fragment;
    return hcb_link_kind::record;
}

namespace {

hcb_met damaged(hcb_descent& descent, hcb_damage kind) {
    descent.damage = kind;
    return hcb_met::damage;
}

// Reads the place the descent stands on.  A place with fewer than 23 bytes
// behind it (the end of the file, or a fragment there) is free.
hcb_met visit(hcb_descent& descent) {
    const hcb_reader& reader = *descent.reader;
    // A descent without a cycle visits each record at most once.
    if (descent.steps_left == 0) return damaged(descent, hcb_damage::too_many_steps);
    --descent.steps_left;
    if (reader.seen_before != nullptr && reader.seen_before(reader.self, descent.place)) {
        return damaged(descent, hcb_damage::place_seen_before);
    }
    switch (reader.read(reader.self, descent.place, descent.raw)) {
    case hcb_read_result::failed: return hcb_met::read_failed;
    case hcb_read_result::short_read: return hcb_met::free_place;
    case hcb_read_result::whole: break;
    }
    if (!hcb_record_sound(descent.raw)) return damaged(descent, hcb_damage::field_unterminated);
    return hcb_met::record;
}

}  // namespace

hcb_met hcb_descent_begin(hcb_descent& descent, const hcb_reader& reader) {
    descent.reader = &reader;
    descent.place = 0;
    descent.steps_left = reader.length / hcb_record_size + 1;
    descent.link_at = 0;
    descent.damage = hcb_damage::none;
    return visit(descent);
}

hcb_met hcb_descent_follow(hcb_descent& descent, uint32_t link_at) {
    descent.link_at = link_at;
    int32_t link = read_le32(descent.raw + link_at);
    switch (hcb_classify_link(link, descent.reader->length)) {
    case hcb_link_kind::none: return hcb_met::no_link;
    case hcb_link_kind::negative: return damaged(descent, hcb_damage::negative_link);
    case hcb_link_kind::past_end: return damaged(descent, hcb_damage::link_past_end);
    // The end and a fragment are read like a record: the short read there
    // is the free place.
    case hcb_link_kind::end:
    case hcb_link_kind::fragment:
    case hcb_link_kind::record: break;
    }
    descent.place = uint32_t(link);
    return visit(descent);
}

hcb_met hcb_descend(hcb_descent& descent, const hcb_reader& reader, const char* call) {
    hcb_met met = hcb_descent_begin(descent, reader);
    while (met == hcb_met::record) {
        int order = hcb_key_compare(call, hcb_call_text(descent.raw));
        if (order == 0) return met;
        met = hcb_descent_follow(descent, order < 0 ? hcb_left_at : hcb_right_at);
    }
    return met;
}
