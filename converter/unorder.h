// SPDX-License-Identifier: MIT
// The three unordering passes over the home-BBS list.
#pragma once

// Deals the list's kept lines round-robin into twelve buckets and writes the
// buckets back in order, three times, so that a list kept sorted by callsign
// does not grow a degenerate tree.  Returns when the list has been rewritten;
// on a failure it prints its message and ends the process with exit code 1.
void unorder_list();
