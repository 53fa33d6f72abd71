// SPDX-License-Identifier: MIT
// A real full disk for tests: a small tmpfs mounted on a directory for the
// life of the object, and a way to fill it.  Mounting needs root (CI runs as
// root); where it is refused, mounted() is false and the test skips.
#pragma once

#include <string>

class small_disk {
public:
    // Mounted on dir, or on a fresh directory under /tmp (removed again)
    // when dir is empty.  size as mount takes it: "64k", "2m", bytes.
    explicit small_disk(const std::string& dir = "", const std::string& size = "64k");
    ~small_disk();
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;

    bool mounted() const { return is_mounted; }
    const std::string& why_not() const { return refusal; }  // when not mounted
    const std::string& dir() const { return where; }
    bool resize(const std::string& size);
    bool resize(long bytes) { return resize(std::to_string(bytes)); }

private:
    std::string where, refusal;
    bool made_dir = false, is_mounted = false;
};

// Writes a file at path until the disk it is on is full.
void fill_disk(const std::string& path);
