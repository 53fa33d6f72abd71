// The list's replacement, stopped part-way, put right.  A layer replaces the
// list in one rename over it, or (DOS, which cannot rename over a file) in
// steps: KORVALD.HBN written and flushed; KORVALD.HBB renamed aside to
// KORVALD.HBO; KORVALD.HBN renamed to KORVALD.HBB; KORVALD.HBO deleted.
// The files present tell how far a stop let it get: .HBO without .HBB means
// the new list was complete before the old one went aside, so it is put in
// place, or else the old one is put back; once a list is in place, a
// set-aside old list and a new list that never got in are left-overs.
//
// Beneath it, four calls of the layer (platform.h): find_station_file,
// rename_file, delete_file and flush_directory.
#pragma once

// Puts the complete list in its place and removes the left-overs.
void recover_list();
