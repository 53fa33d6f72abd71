// SPDX-License-Identifier: MIT
// What a salvage (tree_salvage.h) meets, as data: the kind of each event
// and a note of it.  hcbtool/commands words them.
#pragma once

#include <stdint.h>

#include "tree_findings.h"

// What a salvage met, one kind each.
enum class salvage_event {
    // A link not followed (offset: the record holding it).
    link_negative,
    link_past_end,
    link_seen,         // to a place already visited, or into one
    link_to_end,       // to the end of the file (a free place), below the root
    link_to_fragment,  // to a fragment at the end of the file (a free place)
    // A reached record dropped, and its links not followed.
    reached_empty_call,
    reached_unterminated,  // a field without its zero (other: 0 call, 1 bbs)
    // A record's place in the sweep that holds no record that could have
    // been written there.
    window_unterminated,  // a field without its zero (other: 0 call, 1 bbs)
    window_empty_call,
    window_bad_link,  // a link that no record could hold
    duplicate_key,    // dropped: the key is kept from the record at other
    fragment,         // other bytes that are not records (at_end: ending the file)
    found,            // kept: a sound record that no link reaches
};
constexpr int salvage_event_kinds = int(salvage_event::found) + 1;

struct salvage_note {
    salvage_event event;
    uint64_t offset;
    link_side side;  // for links: which
    int32_t link;    // for links: its value
    uint64_t other;
    bool at_end;
    char key[problem_key_size];  // duplicate_key, found
};
