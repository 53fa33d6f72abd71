// SPDX-License-Identifier: MIT
// The records that stand in the stretches of a tree file that no reached
// record covers.  A record starts where the one before it ends, so in a
// stretch between two reached records (or the file's start or end) records
// stand at 23-byte steps from either end.  In a stretch that is a whole
// number of records every step is a record's place; in one that is not, a
// fragment lies somewhere in it, and the steps from each end go on only
// while they meet records with a key.
#pragma once

#include <stdint.h>

#include <functional>

#include "hcb_record.h"
#include "record_map.h"
#include "tree_reader.h"

// Called with each record with a key (folded_key.h's has_key) found so, in
// file order within each stretch; false when the read there failed (the
// offset is then that of the failed read and raw is not filled).
using unreached_record = std::function<void(uint64_t offset, const uint8_t* raw, bool read)>;

void find_unreached_records(tree_reader& reader, const record_map& reached,
                            const unreached_record& found);
