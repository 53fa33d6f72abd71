// SPDX-License-Identifier: MIT
// What a check of a tree file finds, as data: each problem and each note,
// the counts and the harmless figures, and how a walk tells its caller.
// Only hcbtool/commands turns them into words or JSON.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "hcb_record.h"

// The ways a tree file can break its rules.  Each makes the tree unsound.
enum class problem_kind {
    negative_link,      // a link below 0 other than -1
    link_past_end,      // a link beyond the end of the file
    link_into_tail,     // fewer than 23 bytes lie at the target, inside a record's bytes
    second_free_link,   // one more link to a free place (the end, a trailing fragment)
    link_into_record,   // the target shares bytes with another reached record
    second_link,        // the target is already reached through another link
    cycle,              // the target is a record above, on the same path
    read_failed,        // the record could not be read
    call_unterminated,  // call field without a zero byte
    bbs_unterminated,   // bbs field without a zero byte
    duplicate_key,      // the key equals that of a record above it
    key_not_larger,     // the key lies in a right subtree but is smaller
    key_not_smaller,    // the key lies in a left subtree but is larger
    lost_record,        // an unreachable record whose key no search finds
};

// What is worth saying but breaks no rule of the format.
enum class note_kind {
    call_fill,  // nonzero bytes behind call's zero (status 0 only)
    bbs_fill,   // nonzero bytes behind bbs's zero (status 0 only)
};

enum class link_side { none, left, right };

constexpr uint32_t problem_key_size = 8;  // a 7-byte field and a zero

struct tree_problem {
    problem_kind kind;
    uint64_t offset;  // the record where it shows: the link's owner, or the record itself
    link_side side;   // which link, for link problems
    int32_t link;     // that link's value
    uint64_t other;   // the record in the way, above, or bounding; for
                      // link_into_tail the bytes that lie at the target
    char key[problem_key_size];        // the record's key, for key problems and lost records
    char other_key[problem_key_size];  // the bounding record's key
};

struct tree_note {
    note_kind kind;
    uint64_t offset;  // the record
};

// Problems and notes beyond this many are counted but not kept, unless
// the check is asked to keep all.
constexpr size_t kept_problem_limit = 100;

constexpr uint64_t no_offset = UINT64_MAX;

// A link to a place that insertion takes for free (the end of the file, or
// a fragment at its end): an insertion broken off between the parent's
// link and the new record.  The next record goes there.
struct free_place_link {
    bool found = false;
    uint64_t from = 0;  // the record holding the link
    link_side side = link_side::none;
    int32_t link = 0;
    uint64_t fragment_bytes = 0;  // 0: the link leads to the end itself
};

struct tree_findings {
    bool opened = false;  // false: the file could not be opened
    int open_error = 0;   // errno of the failed open
    uint64_t file_length = 0;

    uint64_t reachable_records = 0;    // reached from the root through links
    uint64_t unreachable_records = 0;  // whole 23-byte stretches no link reaches
    // Of the unreachable stretches, those that hold a record with a key (a
    // call with its zero, not empty): whose key the reachable tree holds
    // (an older copy), whose key no search finds (each a lost_record
    // problem), and those of them that a stopped veltrim run left, which
    // its next run merges again from the list (not problems).
    uint64_t shadowed_records = 0;
    uint64_t lost_records = 0;
    uint64_t stopped_run_records = 0;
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
    uint64_t trailing_fragment_bytes = 0;  // the fragment that ends the file

    free_place_link free_link;  // the first such link; any more is a problem

    uint64_t problem_count = 0;
    std::vector<tree_problem> problems;  // the first kept_problem_limit of them, or all
    uint64_t note_count = 0;
    std::vector<tree_note> notes;  // the same for notes
    bool keep_all = false;         // problems and notes kept without limit
    bool read_failed = false;      // some record could not be read

    bool sound() const { return opened && problem_count == 0; }
    // Sound but for lost records: every link and record as the format
    // allows, so that the reachable tree can be rebuilt as it is.
    bool structure_sound() const { return opened && problem_count == lost_records; }
};

// Told of every reached record in key order (in a sound tree).  Depth 1 is
// the root.
class tree_listener {
public:
    virtual ~tree_listener() = default;
    virtual void on_record(uint64_t offset, const hcb_record& record, uint32_t depth) = 0;
};

// Counts a problem (or a note) and keeps it while there is room.
void record_problem(tree_findings& findings, const tree_problem& problem);
void record_note(tree_findings& findings, const tree_note& note);

// A problem of this kind at offset, every other field empty.
tree_problem make_problem(problem_kind kind, uint64_t offset);
