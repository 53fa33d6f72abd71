// SPDX-License-Identifier: MIT
// The converter's DOS layer on the in-memory DOS (fake_dos.h) as a machine
// that restarts: what a reset leaves, and what a new run does first.
#pragma once

namespace fake_dos {

// A reset of the machine with the layer on it: the open files of the
// stopped program are gone with its memory (the layer's table and its
// tree memory too), the console is empty, no call is planned to fail or
// stop, the disk has no limit and the next key is Y.  Files stay.
void restart_machine();

// What a new run does to the station before its passes: it takes the
// station (which removes stale buckets), recovers the list and makes again
// the tree's writes that a complete log holds.
void recover_station();

}  // namespace fake_dos
