// SPDX-License-Identifier: MIT
// The redo of a rebuild made in place: the new tree, kept beside the tree
// file while it is copied into it, so that a copy that a stop or a power
// cut broke off is completed by the next hcbtool command on that file, and
// veltrim refuses the tree while it is there.
//
// Its name is the tree's with the extension HCR (KORVALD.HCR beside
// KORVALD.HCB; beside_names.h), in the directory that really holds the
// tree.  Its bytes, integers little-endian:
//
//   0   8      "KVHCBRD1"
//   8   8      the old tree's length, O
//   16  8      the new tree's length, N (N <= O)
//   24  8      the image's length, I: N rounded up to a multiple of 512,
//              at most O
//   32  4*S    the CRC-32 of each 512-byte sector of the old tree (the
//              last one over the bytes there), S = O / 512 rounded up
//   ..  I      the image: the new tree's N bytes, then the old tree's
//              bytes from N up to I
//   ..  4      the CRC-32 of every byte before it
//
// It belongs to a tree file of length O each of whose sectors holds the
// old tree's bytes (by its CRC) or the image's, or to one of length N that
// holds the image's first N bytes: what a copy broken off at any point
// leaves, as a disk that keeps any subset of the sectors written since the
// last sync leaves it.  Written, it makes the tree file the new tree.
#pragma once

#include <stdint.h>

#include <vector>

#include "tree_reader.h"

constexpr uint32_t redo_sector = 512;

struct redo_contents {
    uint64_t old_length = 0;
    uint64_t new_length = 0;
    std::vector<uint32_t> old_sector_crcs;
    std::vector<uint8_t> image;
};

// The redo that turns the tree file read by old_tree into new_tree; false
// when the old file cannot be read, or is shorter than the new tree.
bool make_redo(tree_reader& old_tree, const std::vector<uint8_t>& new_tree, redo_contents* redo);

std::vector<uint8_t> encode_redo(const redo_contents& redo);
// False when the bytes are no whole redo (its length, head or CRC).
bool decode_redo(const std::vector<uint8_t>& bytes, redo_contents* redo);

enum class redo_fit {
    belongs,  // the copy may be made
    done,     // the tree file is the new tree already
    foreign,  // the file holds bytes of neither: it was changed since
    unreadable,
};

redo_fit redo_fits(const redo_contents& redo, tree_reader& tree);
