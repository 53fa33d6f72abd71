// SPDX-License-Identifier: MIT
// The list's replacement, stopped part-way, put right.  A layer replaces the
// list in one rename over it, or (DOS, which cannot rename over a file) in
// steps: KORVALD.HBN written and flushed; KORVALD.HBB renamed aside to
// KORVALD.HBO; KORVALD.HBN renamed to KORVALD.HBB; KORVALD.HBO deleted.
// The files present tell how far a stop let it get: .HBO without .HBB means
// the new list was complete before the old one went aside, so it is put in
// place, or else the old one is put back; once a list is in place, a
// set-aside old list and a new list that never got in are left-overs.
//
// An old list that stays beside the list in place would, once the list is
// converted and deleted, look like a replacement stopped after its second
// step, and the next run would put it back: the run must not go on then.
//
// Beneath it, four calls of the layer (platform.h): find_station_file,
// rename_file, delete_file and flush_directory.
#pragma once

// Puts the complete list in its place and removes the left-overs.  False
// when an old list set aside stays (it cannot be put back, or cannot be
// deleted beside the list in place): the run must stop, changing nothing.
bool recover_list();
