// SPDX-License-Identifier: MIT
// The meaning of a journal beside a tree (journal_verdict.h).
//
// The journal's present format holds no identity of its tree and no mark
// of where the stopped run's appends began, so nothing in it or in the
// tree can tell whether it belongs: every regular file under its name is
// taken as pending, and no unreachable record is ascribed to a stopped run.
// A format that records them decides both here, from its bytes and the
// tree's.
#include "journal_verdict.h"

journal_verdict judge_journal(const beside_file& journal, tree_reader& /*tree*/) {
    journal_verdict verdict;
    verdict.journal = journal;
    switch (journal.state) {
        case beside_state::absent:
            break;
        case beside_state::regular:
            verdict.meaning = journal_meaning::pending;
            break;
        case beside_state::not_regular:
            verdict.meaning = journal_meaning::not_a_journal;
            break;
    }
    return verdict;
}
