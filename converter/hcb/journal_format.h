// SPDX-License-Identifier: MIT
// The journal of a tree's writes (KORVALD.HCJ): its bytes, and whether a
// journal belongs to the tree beside it.  Freestanding: the journal's and
// the tree's bytes come through readers that the caller supplies, so that
// veltrim (over platform.h) and hcbtool (over its own file reader) share
// every rule here.
//
// The file.  A head of 32 bytes, then entries; integers little-endian.
//   head:  "KVJ2"; the tree's identity: its synced length S (4 bytes) and
//          its root's key case-folded (7 bytes, zeros for a tree shorter
//          than a record), a zero byte; the marker L0, the tree's length
//          where the run's appends began (4); the body's length (4); a
//          CRC-32 of the head's first 24 bytes and the body (4); 4 zeros.
//   entry: a record's place (4) and its key case-folded (7); the first
//          byte of the record it changes (1) and how many (1): whole
//          fields, from 1 (call), 8 (bbs), 15 (left) or 19 (right) to the
//          end of a field; the old bytes, then the new bytes.
// S is the tree's length when the journal was last committed, the tree
// synced at that length; every entry's record lies below S.  A journal
// without entries is a marker alone.  "KVJ1" is the format before this one,
// which names no tree: it never belongs.
//
// API, for a journal reader J and a tree reader T, each a type with
//     uint32_t length;                                        // bytes in the file
//     bool read(uint32_t offset, uint8_t* into, uint32_t count);  // exactly count, or false
//   journal_form journal_read_head(J&, journal_head*)   what the file is
//   journal_judgement journal_judge(J&, const journal_head&, T&, bool list_present)
//       whether it belongs to the tree, and what making it would do
//   bool journal_make(J&, const journal_head&, T&, W& writer)
//       calls writer.write(offset, bytes, count) for every entry to make
//       (W: any type with that call, true when written), in the file's order
// A form other than sound is never judged; only a journal judged to belong
// is made, and only its entries whose every byte holds its old or its new
// byte (those already new are skipped).
#pragma once

#include <stdint.h>

#include "byte_order.h"
#include "hcb_record.h"

namespace journal_format {

constexpr uint32_t head_size = 32;
constexpr uint32_t entry_fixed = 13;  // place, key, first byte, count
constexpr uint32_t range_most = hcb_record_size - 1;
constexpr uint32_t entry_most = entry_fixed + 2 * range_most;
constexpr uint8_t magic[4] = {'K', 'V', 'J', '2'};
constexpr uint8_t old_magic[4] = {'K', 'V', 'J', '1'};

struct journal_head {
    uint32_t synced_length;  // S
    uint8_t root_key[hcb_field_size];
    uint32_t marker;  // L0
    uint32_t body_length;
    uint32_t crc;
};

struct journal_entry {
    uint32_t place;
    uint8_t key[hcb_field_size];
    uint8_t first;  // the record's first byte changed
    uint8_t count;
    uint8_t old_bytes[range_most];
    uint8_t new_bytes[range_most];
};

enum class journal_form {
    sound,        // a committed journal of this format
    incomplete,   // cut short or damaged: never committed, so never acted on
    old_format,   // "KVJ1": names no tree
    not_ours,     // another magic, or an entry no writer of ours makes
    read_failed,  // the file could not be read
};

enum class journal_verdict {
    belongs,      // its entries may be made
    foreign,      // it does not belong: nothing of it may be written
    read_failed,  // the tree could not be read
};

struct journal_judgement {
    journal_verdict verdict;
    uint32_t entries;   // in the journal
    uint32_t to_make;   // entries whose bytes hold old or new bytes, some not yet new
    uint32_t left_out;  // entries left out: overwritten since, and merged again
};

// CRC-32 (the one of zip and PNG), continued from crc; start with 0.
uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t count);

// A record's key case-folded, zeros behind its end; false when the field
// holds no zero.
bool fold_key(const uint8_t call[hcb_field_size], uint8_t key[hcb_field_size]);

void encode_head(const journal_head& head, uint8_t out[head_size]);
// The CRC of a journal: body_crc (crc32 of the body from 0) continued over
// the head's first 24 bytes.
uint32_t head_crc(const journal_head& head, uint32_t body_crc);

uint32_t entry_size(const journal_entry& entry);
void encode_entry(const journal_entry& entry, uint8_t out[entry_most]);
// Decodes the entry at the start of bytes (available of them); its size,
// or 0 when it is cut short or not the shape of an entry.
uint32_t decode_entry(const uint8_t* bytes, uint32_t available, journal_entry* entry);

// Whether a writer of ours could have made this entry over a tree synced
// at synced_length: one record below it, whole fields, a key that the
// record's new call folds to, a BBS with its zero, links -1 or to a record.
bool entry_is_ours(const journal_entry& entry, uint32_t synced_length);

// Whether the record's 23 bytes, as they stand in a tree of this length,
// leave it whole: both texts with their zero, links -1 or within the file.
bool record_whole(const uint8_t raw[hcb_record_size], uint32_t tree_length);

// Per entry: how the tree's bytes stand against it.
enum class entry_state { made, to_make, overwritten, foreign };
entry_state entry_against(const journal_entry& entry, const uint8_t raw[hcb_record_size],
                          uint32_t tree_length);

namespace detail {

bool decode_head(const uint8_t bytes[head_size], journal_head* head);

// Reads the entries of the body one at a time, each at most entry_most.
template <class Journal>
struct entry_walk {
    Journal& journal;
    uint32_t end;
    uint32_t at = head_size;
    bool failed = false;

    // The next entry, or false at the end, on a read failure or a bad entry.
    bool next(journal_entry* entry) {
        if (at >= end) return false;
        uint8_t bytes[entry_most];
        uint32_t available = end - at < entry_most ? end - at : entry_most;
        if (!journal.read(at, bytes, available)) {
            failed = true;
            return false;
        }
        uint32_t size = decode_entry(bytes, available, entry);
        if (size == 0) return false;
        at += size;
        return true;
    }
};

}  // namespace detail

template <class Journal>
journal_form journal_read_head(Journal& journal, journal_head* head) {
    uint8_t bytes[head_size];
    if (journal.length < 4) return journal_form::incomplete;
    uint32_t got = journal.length < head_size ? journal.length : head_size;
    if (!journal.read(0, bytes, got)) return journal_form::read_failed;
    bool ours = true;
    bool old = true;
    for (uint32_t i = 0; i < 4; ++i) {
        ours = ours && bytes[i] == magic[i];
        old = old && bytes[i] == old_magic[i];
    }
    if (old) return journal_form::old_format;
    if (!ours) return journal_form::not_ours;
    if (got < head_size || !detail::decode_head(bytes, head)) return journal_form::incomplete;
    if (head->body_length > journal.length - head_size) return journal_form::incomplete;
    // The CRC over the body, a piece at a time, then the head.
    uint32_t crc = 0;
    uint8_t piece[64];
    for (uint32_t done = 0; done < head->body_length;) {
        uint32_t count = head->body_length - done < sizeof piece ? head->body_length - done
                                                                 : uint32_t(sizeof piece);
        if (!journal.read(head_size + done, piece, count)) return journal_form::read_failed;
        crc = crc32(crc, piece, count);
        done += count;
    }
    if (head_crc(*head, crc) != head->crc) return journal_form::incomplete;
    // Committed whole; now every entry must be one a writer of ours makes.
    detail::entry_walk<Journal> walk{journal, head_size + head->body_length};
    journal_entry entry;
    while (walk.next(&entry)) {
        if (!entry_is_ours(entry, head->synced_length)) return journal_form::not_ours;
    }
    if (walk.failed) return journal_form::read_failed;
    return walk.at == walk.end ? journal_form::sound : journal_form::not_ours;
}

template <class Journal, class Tree>
journal_judgement journal_judge(Journal& journal, const journal_head& head, Tree& tree,
                                bool list_present) {
    journal_judgement judged = {journal_verdict::belongs, 0, 0, 0};
    // The identity: at least the synced length, and the same root.
    if (tree.length < head.synced_length) judged.verdict = journal_verdict::foreign;
    if (judged.verdict == journal_verdict::belongs && head.synced_length >= hcb_record_size) {
        uint8_t root[hcb_record_size];
        uint8_t key[hcb_field_size];
        if (!tree.read(0, root, hcb_record_size)) return {journal_verdict::read_failed, 0, 0, 0};
        bool same = fold_key(root + hcb_call_at, key);
        for (uint32_t i = 0; same && i < hcb_field_size; ++i) same = key[i] == head.root_key[i];
        if (!same) judged.verdict = journal_verdict::foreign;
    }
    detail::entry_walk<Journal> walk{journal, head_size + head.body_length};
    journal_entry entry;
    while (walk.next(&entry)) {
        ++judged.entries;
        if (judged.verdict != journal_verdict::belongs) continue;
        uint8_t raw[hcb_record_size];
        if (entry.place + hcb_record_size > tree.length) {
            judged.verdict = journal_verdict::foreign;
            continue;
        }
        if (!tree.read(entry.place, raw, hcb_record_size)) {
            return {journal_verdict::read_failed, judged.entries, 0, 0};
        }
        switch (entry_against(entry, raw, tree.length)) {
            case entry_state::made:
                break;
            case entry_state::to_make:
                ++judged.to_make;
                break;
            case entry_state::overwritten:
                // Written over since by another writer: left out when the
                // list it merged is merged again, else nothing is sure.
                if (list_present) {
                    ++judged.left_out;
                } else {
                    judged.verdict = journal_verdict::foreign;
                }
                break;
            case entry_state::foreign:
                judged.verdict = journal_verdict::foreign;
                break;
        }
    }
    if (walk.failed) judged.verdict = journal_verdict::read_failed;
    return judged;
}

template <class Journal, class Tree, class Writer>
bool journal_make(Journal& journal, const journal_head& head, Tree& tree, Writer& writer) {
    detail::entry_walk<Journal> walk{journal, head_size + head.body_length};
    journal_entry entry;
    while (walk.next(&entry)) {
        uint8_t raw[hcb_record_size];
        if (!tree.read(entry.place, raw, hcb_record_size)) return false;
        if (entry_against(entry, raw, tree.length) != entry_state::to_make) continue;
        if (!writer.write(entry.place + entry.first, entry.new_bytes, entry.count)) return false;
    }
    return !walk.failed;
}

}  // namespace journal_format
