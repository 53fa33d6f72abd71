// The ways a tree file can break its rules, as found by hcbtool's walk.
#pragma once

#include <stdint.h>

#include <string>

enum class problem_kind {
    negative_link,        // a link below 0 other than -1
    link_past_end,        // a link beyond the end of the file
    link_into_fragment,   // fewer than 23 bytes lie at the link's target
    second_link_to_end,   // one more link to the end of the file
    link_into_record,     // the target shares bytes with another reached record
    second_link,          // the target is already reached through another link
    cycle,                // the target is a record above, on the same path
    read_failed,          // the record could not be read
    call_unterminated,    // call field without a zero byte
    bbs_unterminated,     // bbs field without a zero byte
    call_fill,            // nonzero bytes behind call's zero (status 0 only)
    bbs_fill,             // nonzero bytes behind bbs's zero (status 0 only)
    duplicate_key,        // the key equals that of a record above it
    key_not_larger,       // the key lies in a right subtree but is smaller
    key_not_smaller,      // the key lies in a left subtree but is larger
};

enum class link_side { none, left, right };

constexpr uint32_t problem_key_size = 8;  // a 7-byte field and a zero

struct tree_problem {
    problem_kind kind;
    uint64_t offset;       // the record where it shows: the link's owner, or the record itself
    link_side side;        // which link, for link problems
    int32_t link;          // that link's value
    uint64_t other;        // the record in the way, above, or bounding; for
                           // link_into_fragment the fragment's length
    char key[problem_key_size];        // the record's key, for key problems
    char other_key[problem_key_size];  // the bounding record's key
};

// One line, without the offset and without a line end, e.g.
// "right link 0 leads back to the record at 0 above it (a cycle)".
std::string describe_problem(const tree_problem& problem);

const char* side_name(link_side side);
