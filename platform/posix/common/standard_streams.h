// SPDX-License-Identifier: MIT
// Standard streams for the programs on a POSIX host.  A program started
// with descriptor 0, 1 or 2 closed (a cron job, a careless wrapper) would
// get the next file it opens under that number, and its console output or
// key reads would land in a data file.  Each closed one is opened on
// /dev/null before anything else, so no data file can ever get one of them.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// False when a closed standard stream could not be filled; the program
// must then end without opening any file.
inline bool fill_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lower ones are open, so this takes the number fd.
        int filler = open("/dev/null", O_RDWR);
        if (filler != fd) {
            if (filler >= 0) close(filler);
            return false;
        }
    }
    return true;
}
