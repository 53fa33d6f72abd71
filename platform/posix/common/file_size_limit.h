// SPDX-License-Identifier: MIT
// A write past the process's file size limit (ulimit -f) sends SIGXFSZ,
// whose default ends the process without a word, half way through a
// write.  Every program ignores it, so that such a write fails with EFBIG
// and is handled as any failed write (a full disk).
#pragma once

#include <signal.h>

inline void ignore_file_size_limit_signal() { signal(SIGXFSZ, SIG_IGN); }
