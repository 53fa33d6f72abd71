// SPDX-License-Identifier: MIT
// What veltrim may leave beside a tree: the log of its writes into the
// tree's records (KORVALD.HCJ in the tree's directory), which only the next
// run of veltrim completes.  Until then the tree on disk may lack writes the
// log holds, and a command that read or rebuilt it would see, or keep, a
// tree without them.
#pragma once

#include <string>

// The name of the log beside the tree file at path, found without regard to
// letter case, or "" when there is none.  Only a file named KORVALD.HCB (in
// any case) has one.
std::string pending_log_beside(const char* path);
