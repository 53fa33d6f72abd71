// SPDX-License-Identifier: MIT
// Replays the log of power_log_shim.c over a model disk of the station's
// SYSTEM directory: each file has its live bytes and the bytes its last
// fsync made durable; a name (create, rename, unlink) is durable only once
// the directory is synced.  At every point of the log (before the first
// call and after each one) it hands over what a power cut there would leave.
#pragma once

#include <functional>
#include <map>
#include <string>

enum class replay_cut {
    synced_only,     // the names of the last directory sync, with synced bytes
    directory_kept,  // every name as it stands, with synced bytes
    // The same names, each file with its synced bytes and any subset of the
    // 512-byte sectors written since (sector_cut.h).
    synced_only_sectors,
    directory_kept_sectors,
};

using replay_files = std::map<std::string, std::string>;  // by name in SYSTEM

// Called at each point with the record just replayed ("start" before the
// first); a non-empty answer (a fault) ends the replay.
using replay_check =
    std::function<std::string(const std::string& after, replay_cut cut, const replay_files& files)>;

struct replay_result {
    std::string fault;  // the first fault a check returned, or why the log cannot be replayed
    long points = 0;    // points checked
};

// initial: SYSTEM's files as they stood before the run, all durable.  With
// sectors, each point is also cut keeping subsets of the unsynced sectors,
// at the points where the disk changed.
replay_result replay_power_log(const std::string& log, const replay_files& initial,
                               const replay_check& check, bool sectors = false);
