// SPDX-License-Identifier: MIT
// The three unordering passes over the home-BBS list.
#pragma once

#include <stdint.h>

// Deals the list's kept lines round-robin into twelve buckets and writes the
// buckets back in order, three times, so that a list kept sorted by callsign
// does not grow a degenerate tree.  Returns the lines of the list it has
// rewritten (each merges at most one record into the tree); on a failure it
// prints its message and ends the process with exit code 1.
uint32_t unorder_list();
