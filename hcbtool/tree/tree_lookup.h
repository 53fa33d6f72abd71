// SPDX-License-Identifier: MIT
// Finding one callsign by the descent that insertion uses.
#pragma once

#include <stdint.h>

#include "hcb_record.h"
#include "tree_reader.h"

enum class lookup_status {
    found,
    not_found,  // the descent reached a -1 link or a free place
    damaged,    // a negative link, a link past the end, a field without
                // its zero, or a place visited twice
    read_failed,
};

struct lookup_result {
    lookup_status status;
    uint64_t offset;    // the record found, or where the damage showed
    hcb_record record;  // the record found
};

// Descends from the root comparing call (letter case ignored) with each key,
// one record read per level, never reading one place twice.
lookup_result lookup_call(tree_reader& reader, const char* call);
