// SPDX-License-Identifier: MIT
// The parts of the descent's step that need no reader: the rules of a link
// and of the bytes read at a place.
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

void hcb_descent_start(hcb_descent& descent, uint32_t length) {
    descent.length = length;
    descent.place = 0;
    descent.steps_left = length / hcb_record_size + 1;
    descent.link_at = 0;
    descent.damage = hcb_damage::none;
}

hcb_met hcb_descent_damaged(hcb_descent& descent, hcb_damage kind) {
    descent.damage = kind;
    return hcb_met::damage;
}

// hcb_met::record when the link leads to a place to read (the end and a
// fragment included: the short read there is the free place).
hcb_met hcb_descent_link(hcb_descent& descent, uint32_t link_at) {
    descent.link_at = link_at;
    int32_t link = read_le32(descent.raw + link_at);
    switch (hcb_classify_link(link, descent.length)) {
        case hcb_link_kind::none:
            return hcb_met::no_link;
        case hcb_link_kind::negative:
            return hcb_descent_damaged(descent, hcb_damage::negative_link);
        case hcb_link_kind::past_end:
            return hcb_descent_damaged(descent, hcb_damage::link_past_end);
        case hcb_link_kind::end:
        case hcb_link_kind::fragment:
        case hcb_link_kind::record:
            break;
    }
    descent.place = uint32_t(link);
    return hcb_met::record;
}

hcb_met hcb_descent_read(hcb_descent& descent, hcb_read_result got) {
    switch (got) {
        case hcb_read_result::failed:
            return hcb_met::read_failed;
        case hcb_read_result::short_read:
            return hcb_met::free_place;
        case hcb_read_result::whole:
            break;
    }
    if (!hcb_record_sound(descent.raw)) {
        return hcb_descent_damaged(descent, hcb_damage::field_unterminated);
    }
    return hcb_met::record;
}
