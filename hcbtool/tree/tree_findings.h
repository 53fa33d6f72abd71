// SPDX-License-Identifier: MIT
// What a check of a tree file found: each problem, the counts and the
// harmless figures, and how a walk tells its caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "hcb_record.h"

// The ways a tree file can break its rules, as found by the walk.
enum class problem_kind {
    negative_link,       // a link below 0 other than -1
    link_past_end,       // a link beyond the end of the file
    link_into_fragment,  // fewer than 23 bytes lie at the link's target
    second_link_to_end,  // one more link to the end of the file
    link_into_record,    // the target shares bytes with another reached record
    second_link,         // the target is already reached through another link
    cycle,               // the target is a record above, on the same path
    read_failed,         // the record could not be read
    call_unterminated,   // call field without a zero byte
    bbs_unterminated,    // bbs field without a zero byte
    call_fill,           // nonzero bytes behind call's zero (status 0 only)
    bbs_fill,            // nonzero bytes behind bbs's zero (status 0 only)
    duplicate_key,       // the key equals that of a record above it
    key_not_larger,      // the key lies in a right subtree but is smaller
    key_not_smaller,     // the key lies in a left subtree but is larger
};

enum class link_side { none, left, right };

constexpr uint32_t problem_key_size = 8;  // a 7-byte field and a zero

struct tree_problem {
    problem_kind kind;
    uint64_t offset;  // the record where it shows: the link's owner, or the record itself
    link_side side;   // which link, for link problems
    int32_t link;     // that link's value
    uint64_t other;   // the record in the way, above, or bounding; for
                      // link_into_fragment the fragment's length
    char key[problem_key_size];        // the record's key, for key problems
    char other_key[problem_key_size];  // the bounding record's key
};

// Problems beyond this many are counted but not kept.
constexpr size_t kept_problem_limit = 100;

struct tree_findings {
    bool opened = false;  // false: the file could not be opened
    int open_error = 0;   // errno of the failed open
    uint64_t file_length = 0;

    uint64_t reachable_records = 0;    // reached from the root through links
    uint64_t unreachable_records = 0;  // whole 23-byte stretches no link reaches
    // Stretches shorter than a record that no link reaches, such as the
    // remains of a write cut short at the end of the file.  Harmless at the
    // end; one that reached records stand behind puts them off the 23-byte
    // steps (a run went on after a write cut short there).
    uint64_t fragments = 0;
    uint64_t fragment_bytes = 0;
    uint64_t first_fragment_at = 0;
    uint64_t fragments_behind = 0;  // of those, followed by reached records
    uint64_t fragment_bytes_behind = 0;
    uint64_t first_fragment_behind_at = 0;

    // A link to the very end of the file: an insertion broken off between
    // its two writes.  A warning, not a problem: the next record appended
    // there would have two parents.
    bool link_to_end = false;
    uint64_t link_to_end_from = 0;  // the record holding that link
    link_side link_to_end_side = link_side::none;

    uint64_t problem_count = 0;
    std::vector<tree_problem> problems;  // the first kept_problem_limit of them
    bool read_failed = false;            // some record could not be read

    bool sound() const { return opened && problem_count == 0; }
};

// Told of every reached record in key order (in a sound tree), and of every
// problem as it is found.  Depth 1 is the root.
class tree_listener {
public:
    virtual ~tree_listener() = default;
    virtual void on_record(uint64_t offset, const hcb_record& record, uint32_t depth);
    virtual void on_problem(const tree_problem& problem);
};

// Counts a problem, keeps it while there is room, and passes it on.
void record_problem(tree_findings& findings, tree_listener* listener, const tree_problem& problem);
