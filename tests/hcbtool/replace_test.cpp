// SPDX-License-Identifier: MIT
// The replacement of the tree file by rebuild, failed at each of its calls
// and stopped at each of them, on a real full disk, and under a held lock:
// the file is the old one or the complete new one, keeps its mode, and the
// next rebuild leaves nothing beside it.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "commands.h"
#include "grown_tree.h"
#include "small_disk.h"
#include "station.h"
#include "temp_tree.h"
#include "tree_replace.h"

namespace {

// The real calls, but call number fail_at fails with error, and from call
// number stop_at on nothing happens at all, as when the process is killed
// there.  Descriptors a stopped run left open are closed at the end.
class scripted_calls : public replace_calls {
public:
    long fail_at = 0, stop_at = 0, count = 0;
    int error = EIO;

    ~scripted_calls() override {
        for (int fd : open_fds) ::close(fd);
    }

    int open(const char* path, int flags, mode_t mode) override {
        if (!go()) return -1;
        int fd = replace_calls::open(path, flags, mode);
        if (fd >= 0) open_fds.insert(fd);
        return fd;
    }
    int flock(int fd, int operation) override {
        return go() ? replace_calls::flock(fd, operation) : -1;
    }
    ssize_t write(int fd, const void* bytes, size_t n) override {
        return go() ? replace_calls::write(fd, bytes, n) : -1;
    }
    int fchmod(int fd, mode_t mode) override { return go() ? replace_calls::fchmod(fd, mode) : -1; }
    int fsync(int fd) override { return go() ? replace_calls::fsync(fd) : -1; }
    int close(int fd) override {
        if (!go()) return -1;
        open_fds.erase(fd);
        return replace_calls::close(fd);
    }
    int rename(const char* from, const char* to) override {
        return go() ? replace_calls::rename(from, to) : -1;
    }
    int unlink(const char* path) override { return go() ? replace_calls::unlink(path) : -1; }

private:
    bool go() {
        ++count;
        if ((stop_at != 0 && count >= stop_at) || count == fail_at) {
            errno = error;
            return false;
        }
        return true;
    }
    std::set<int> open_fds;
};

int rebuild_with(const char* path, replace_calls& calls) {
    FILE* quiet = fopen("/dev/null", "w");
    int code = rebuild_tree(path, false, calls, quiet, quiet);
    fclose(quiet);
    return code;
}

std::string old_tree() { return grown_tree(random_entries(300, grown_order::sorted, 3)); }

std::string rebuilt_bytes(const std::string& bytes) {
    temp_tree file(bytes);
    replace_calls calls;
    EXPECT_EQ(rebuild_with(file.path(), calls), 0);
    return read_file(file.path());
}

long calls_of_a_rebuild(const std::string& bytes) {
    temp_tree file(bytes);
    scripted_calls counting;
    EXPECT_EQ(rebuild_with(file.path(), counting), 0);
    return counting.count;
}

enum class fault { fail_eio, fail_enospc, stop };

void expect_old_or_new_after(fault kind) {
    const std::string before = old_tree();
    const std::string after = rebuilt_bytes(before);
    ASSERT_NE(before, after);
    long calls = calls_of_a_rebuild(before);
    ASSERT_GT(calls, 8);
    for (long k = 1; k <= calls; ++k) {
        temp_tree file(before);
        ASSERT_EQ(chmod(file.path(), 0604), 0);
        int code;
        {
            scripted_calls faulty;
            if (kind == fault::stop) {
                faulty.stop_at = k;
            } else {
                faulty.fail_at = k;
                faulty.error = kind == fault::fail_eio ? EIO : ENOSPC;
            }
            code = rebuild_with(file.path(), faulty);
        }
        std::string now = read_file(file.path());
        EXPECT_TRUE(now == before || now == after) << "call " << k;
        if (code == 0) EXPECT_EQ(now, after) << "call " << k;
        EXPECT_EQ(file_mode(file.path()) & 07777, 0604u) << "call " << k;
        if (kind != fault::stop) EXPECT_FALSE(exists(beside_name(file.path()))) << "call " << k;

        replace_calls calls_again;
        ASSERT_EQ(rebuild_with(file.path(), calls_again), 0) << "call " << k;
        EXPECT_EQ(read_file(file.path()), after) << "call " << k;
        EXPECT_FALSE(exists(beside_name(file.path()))) << "call " << k;
        EXPECT_EQ(names_in(file.directory()), std::vector<std::string>{"KORVALD.HCB"});
    }
}

TEST(ReplaceFaults, FailedAtEveryCallWithAnIoError) { expect_old_or_new_after(fault::fail_eio); }
TEST(ReplaceFaults, FailedAtEveryCallWithAFullDisk) { expect_old_or_new_after(fault::fail_enospc); }
TEST(ReplaceFaults, StoppedAtEveryCall) { expect_old_or_new_after(fault::stop); }

TEST(ReplaceFullDisk, ARealFullDiskLosesNothingAndTheNextRebuildWorks) {
    small_disk disk("", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string before = grown_tree(random_entries(1200, grown_order::sorted, 5));
    std::string path = disk.dir() + "/KORVALD.HCB";
    write_file(path, before);
    fill_disk(disk.dir() + "/filler");
    replace_calls calls;
    char* said = nullptr;
    size_t said_size = 0;
    FILE* err = open_memstream(&said, &said_size);
    FILE* quiet = fopen("/dev/null", "w");
    EXPECT_EQ(rebuild_tree(path.c_str(), false, calls, quiet, err), 2);
    fclose(quiet);
    fclose(err);
    // The message names the file that could not be written: the new one.
    EXPECT_NE(std::string(said).find(": cannot write " + path +
                                     ".rebuild: No space left on device; nothing changed"),
              std::string::npos)
        << said;
    free(said);
    EXPECT_EQ(read_file(path), before);
    EXPECT_FALSE(exists(beside_name(path.c_str())));

    ASSERT_EQ(unlink((disk.dir() + "/filler").c_str()), 0);
    EXPECT_EQ(rebuild_with(path.c_str(), calls), 0);
    EXPECT_EQ(read_file(path), rebuilt_bytes(before));
}

TEST(ReplaceLock, RefusedWhileTheDirectoryIsLockedAsVeltrimLocksIt) {
    const std::string before = old_tree();
    temp_tree file(before);
    int dir = open(file.directory().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0);
    replace_calls calls;
    EXPECT_EQ(rebuild_with(file.path(), calls), 2);
    EXPECT_EQ(read_file(file.path()), before);
    close(dir);
    EXPECT_EQ(rebuild_with(file.path(), calls), 0);
    EXPECT_NE(read_file(file.path()), before);
}

// Standard output that refuses the report's last line, which follows the
// replacement: exit 3 says that the tree was replaced.  One that refuses
// the report itself, which comes first, leaves the tree as it was (exit 2).
ssize_t refuse_after_report(void* refuse_all, const char* bytes, size_t size) {
    if (*static_cast<bool*>(refuse_all) ||
        std::string(bytes, size).find("rebuilt\n") != std::string::npos) {
        errno = ENOSPC;
        return -1;
    }
    return ssize_t(size);
}

TEST(ReplaceReport, TheExitCodeSaysWhetherTheTreeWasReplaced) {
    const std::string before = old_tree();
    for (bool refuse_all : {true, false}) {
        temp_tree file(before);
        cookie_io_functions_t io = {nullptr, refuse_after_report, nullptr, nullptr};
        FILE* out = fopencookie(&refuse_all, "w", io);
        FILE* err = fopen("/dev/null", "w");
        replace_calls calls;
        int code = rebuild_tree(file.path(), false, calls, out, err);
        fclose(out);
        fclose(err);
        EXPECT_EQ(code, refuse_all ? 2 : 3);
        EXPECT_EQ(read_file(file.path()) == before, refuse_all);
        EXPECT_FALSE(exists(beside_name(file.path())));
    }
}

}  // namespace
