// SPDX-License-Identifier: MIT
// The meaning of a journal beside a tree (journal_verdict.h): its head and
// entries read, and its belonging to the tree judged, by journal_format's
// readers over hcbtool's file reader.
#include "journal_verdict.h"

#include "journal_format.h"

namespace {

// A file's bytes as journal_format reads them; a file longer than 4 GiB
// is taken as 4 GiB long (no journal or tree of ours is).
struct file_bytes {
    tree_reader& file;
    uint32_t length;
    explicit file_bytes(tree_reader& from) : file(from), length(from.descent_length()) {}
    bool read(uint32_t offset, uint8_t* into, uint32_t count) {
        return file.read_span(offset, into, count) == read_status::whole;
    }
};

// The meaning of a regular file under the journal's name.
void judge_file(tree_reader& journal_file, tree_reader& tree, bool list_present,
                journal_verdict& verdict) {
    using journal_format::journal_form;
    using judged_as = journal_format::journal_verdict;
    file_bytes journal(journal_file);
    journal_format::journal_head head;
    switch (journal_format::journal_read_head(journal, &head)) {
        case journal_form::read_failed:
            verdict.meaning = journal_meaning::unreadable;
            return;
        case journal_form::incomplete:
            verdict.meaning = journal_meaning::holds_no_writes;
            return;
        case journal_form::old_format:
            verdict.old_format = true;
            verdict.meaning = journal_meaning::foreign;
            return;
        case journal_form::not_ours:
            verdict.meaning = journal_meaning::foreign;
            return;
        case journal_form::sound:
            break;
    }
    file_bytes bytes(tree);
    journal_format::journal_judgement judged =
        journal_format::journal_judge(journal, head, bytes, list_present);
    switch (judged.verdict) {
        case judged_as::read_failed:
            verdict.meaning = journal_meaning::unreadable;
            return;
        case judged_as::foreign:
            // A marker alone holds no write: veltrim removes it.
            verdict.meaning =
                head.body_length == 0 ? journal_meaning::holds_no_writes : journal_meaning::foreign;
            return;
        case judged_as::belongs:
            verdict.meaning = journal_meaning::pending;
            verdict.entries = judged.entries;
            verdict.stopped_run_from = head.marker;
            return;
    }
}

}  // namespace

journal_verdict judge_journal(const beside_file& journal, tree_reader& tree, bool list_present) {
    journal_verdict verdict;
    verdict.journal = journal;
    switch (journal.state) {
        case beside_state::absent:
            break;
        case beside_state::not_regular:
            verdict.meaning = journal_meaning::not_a_journal;
            break;
        case beside_state::regular: {
            tree_reader file;
            if (!file.open(journal.path.c_str())) {
                verdict.meaning = file.not_regular_file() ? journal_meaning::not_a_journal
                                                          : journal_meaning::unreadable;
                break;
            }
            judge_file(file, tree, list_present, verdict);
            break;
        }
    }
    return verdict;
}

bool journal_blocks_rebuild(const journal_verdict& verdict) {
    return verdict.meaning != journal_meaning::none &&
           verdict.meaning != journal_meaning::not_a_journal;
}
