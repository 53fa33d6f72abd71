// SPDX-License-Identifier: MIT
#include "figures_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Each key with its value's text as the file has it (a number, or a
// string with its quotes).
using figures = std::map<std::string, std::string>;

// Keeps a flat object of counts in one file by reading it whole into a sorted map, changing one
// key and writing everything back. One exclusive lock spans the read and the write, so a test
// running beside this one cannot slip its key in between and have it overwritten. Values stay raw
// text throughout, so entries that are not counts pass through unchanged.
const char* file_path() { return KORVALD_FIGURES_FILE; }

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    return text;
}

// The flat object the file holds: "key": value pairs, one a line as
// write_figures leaves them.
figures parse(const std::string& text) {
    figures found;
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        size_t key_end = text.find('"', at + 1);
        size_t colon = text.find(':', key_end);
        if (key_end == std::string::npos || colon == std::string::npos) break;
        size_t value_end = text.find_first_of(",}\n", colon + 1);
        // A quoted value ends after its closing quote, since it may hold a comma itself: "a, b"
        // would otherwise be cut at "a and the search for the next key would start inside the
        // string.
        if (text[text.find_first_not_of(" \t", colon + 1)] == '"') {
            value_end = text.find('"', text.find('"', colon + 1) + 1) + 1;
        }
        std::string value = text.substr(colon + 1, value_end - colon - 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r\n") + 1);
        found[text.substr(at + 1, key_end - at - 1)] = value;
        at = value_end;
    }
    return found;
}

std::string text_of(const figures& all) {
    std::string text = "{\n";
    for (auto it = all.begin(); it != all.end(); ++it) {
        text += "  \"" + it->first + "\": " + it->second;
        text += std::next(it) == all.end() ? "\n" : ",\n";
    }
    return text + "}\n";
}

// A missing file is created empty and parses to no keys, so the first count needs no special case.
void write_figure(const std::string& key, long long count) {
    int fd = open(file_path(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << file_path() << ": " << strerror(errno);
    flock(fd, LOCK_EX);
    figures all = parse(read_all(fd));
    all[key] = std::to_string(count);
    std::string text = text_of(all);
    // The old text is cut off first because the new one may be shorter. pwrite names offset 0
    // since reading left the file position at the end.
    bool written =
        ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
    flock(fd, LOCK_UN);
    close(fd);
    EXPECT_TRUE(written) << file_path() << ": " << strerror(errno);
}

}  // namespace

void record_figure(const std::string& key, long long count) { write_figure(key, count); }
