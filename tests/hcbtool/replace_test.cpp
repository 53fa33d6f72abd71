// SPDX-License-Identifier: MIT
// The replacement of the tree file by rebuild, by a rename and in place,
// failed at each of its calls and stopped at each of them, on a real full
// disk, and under a held lock: the file is the old one or the complete new
// one once the next command has completed a redo left beside it, keeps its
// mode and its inode in place, and the next rebuild leaves nothing beside
// it.  A redo that is no whole redo, or that the tree no longer fits, is
// refused; and the file locked is the one the path names at the lock.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "beside_names.h"
#include "commands.h"
#include "grown_tree.h"
#include "reading.h"
#include "small_disk.h"
#include "station.h"
#include "temp_tree.h"
#include "tree_redo.h"
#include "tree_replace.h"

namespace {

// The real calls, but call number fail_at fails with error, and from call
// number stop_at on nothing happens at all, as when the process is killed
// there.  Descriptors a stopped run left open are closed at the end.
class scripted_calls : public replace_calls {
public:
    long fail_at = 0, stop_at = 0, count = 0;
    int error = EIO;
    std::string failed;  // the call that failed at fail_at

    ~scripted_calls() override {
        for (int fd : open_fds) ::close(fd);
    }

    int open(const char* path, int flags, mode_t mode) override {
        if (!go("open")) return -1;
        int fd = replace_calls::open(path, flags, mode);
        if (fd >= 0) open_fds.insert(fd);
        return fd;
    }
    int flock(int fd, int operation) override {
        return go("flock") ? replace_calls::flock(fd, operation) : -1;
    }
    ssize_t write(int fd, const void* bytes, size_t n) override {
        return go("write") ? replace_calls::write(fd, bytes, n) : -1;
    }
    ssize_t read(int fd, void* bytes, size_t n) override {
        return go("read") ? replace_calls::read(fd, bytes, n) : -1;
    }
    int fchmod(int fd, mode_t mode) override {
        return go("fchmod") ? replace_calls::fchmod(fd, mode) : -1;
    }
    int fchown(int fd, unsigned owner, unsigned group) override {
        return go("fchown") ? replace_calls::fchown(fd, owner, group) : -1;
    }
    int fsync(int fd) override { return go("fsync") ? replace_calls::fsync(fd) : -1; }
    int close(int fd) override {
        if (!go("close")) return -1;
        open_fds.erase(fd);
        return replace_calls::close(fd);
    }
    int rename(const char* from, const char* to) override {
        return go("rename") ? replace_calls::rename(from, to) : -1;
    }
    int unlink(const char* path) override {
        return go("unlink") ? replace_calls::unlink(path) : -1;
    }
    long long write_tree(native_file file, uint64_t offset, const void* bytes, size_t n) override {
        // Half the piece at a time, so that a stop can fall inside a copy.
        size_t half = n > 1 ? n / 2 : n;
        return go("write_tree") ? replace_calls::write_tree(file, offset, bytes, half) : -1;
    }
    int truncate_tree(native_file file, uint64_t length) override {
        return go("truncate_tree") ? replace_calls::truncate_tree(file, length) : -1;
    }
    int sync_tree(native_file file) override {
        return go("sync_tree") ? replace_calls::sync_tree(file) : -1;
    }

private:
    bool go(const char* call) {
        ++count;
        if ((stop_at != 0 && count >= stop_at) || count == fail_at) {
            if (count == fail_at) failed = call;
            errno = error;
            return false;
        }
        return true;
    }
    std::set<int> open_fds;
};

rebuild_options in_place_if(bool in_place) {
    rebuild_options options;
    options.in_place = in_place;
    return options;
}

int rebuild_with(const char* path, replace_calls& calls, bool in_place = false) {
    FILE* quiet = fopen("/dev/null", "w");
    int code = rebuild_tree(path, in_place_if(in_place), calls, quiet, quiet);
    fclose(quiet);
    return code;
}

// What the next command on the tree does first: complete a redo.
int settle(const char* path) {
    FILE* quiet = fopen("/dev/null", "w");
    replace_calls calls;
    int code = settle_pending_redo(path, calls, quiet);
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

long calls_of_a_rebuild(const std::string& bytes, bool in_place) {
    temp_tree file(bytes);
    scripted_calls counting;
    EXPECT_EQ(rebuild_with(file.path(), counting, in_place), 0);
    return counting.count;
}

ino_t inode_of(const std::string& path) {
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

enum class fault { fail_eio, fail_enospc, stop };

struct fault_case {
    const char* name;
    fault kind;
    bool in_place;
};

const fault_case fault_cases[] = {
    {"renamed_failed_with_an_io_error", fault::fail_eio, false},
    {"renamed_failed_on_a_full_disk", fault::fail_enospc, false},
    {"renamed_stopped", fault::stop, false},
    {"in_place_failed_with_an_io_error", fault::fail_eio, true},
    {"in_place_failed_on_a_full_disk", fault::fail_enospc, true},
    {"in_place_stopped", fault::stop, true},
};

class ReplaceFaults : public testing::TestWithParam<fault_case> {};

TEST_P(ReplaceFaults, TheOldTreeOrTheWholeNewOneOnceTheRedoIsDone) {
    const fault_case& c = GetParam();
    const std::string before = old_tree();
    const std::string after = rebuilt_bytes(before);
    ASSERT_NE(before, after);
    long calls = calls_of_a_rebuild(before, c.in_place);
    ASSERT_GT(calls, c.in_place ? 20 : 8);
    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        temp_tree file(before);
        ASSERT_EQ(chmod(file.path(), 0604), 0);
        ino_t inode = inode_of(file.path());
        std::string redo = redo_beside(file.path()).path;
        int code;
        std::string failed;
        {
            scripted_calls faulty;
            if (c.kind == fault::stop) {
                faulty.stop_at = k;
            } else {
                faulty.fail_at = k;
                faulty.error = c.kind == fault::fail_eio ? EIO : ENOSPC;
            }
            code = rebuild_with(file.path(), faulty, c.in_place);
            failed = faulty.failed;
        }
        std::string now = read_file(file.path());
        if (!exists(redo)) EXPECT_TRUE(now == before || now == after);
        if (code == 0) EXPECT_EQ(now, after);
        if (c.kind != fault::stop) {
            SCOPED_TRACE("failed: " + failed);
            EXPECT_FALSE(exists(beside_names::temporary(file.path())));
            EXPECT_TRUE(code == 0 || code == 3 || code == 6) << code;
            // What the exit code says is what the rebuild left: 0 the new
            // tree with nothing beside it, which no failed call but a lock
            // (taken unlocked, as veltrim does) or a last close allows; 6
            // the old tree as it was.
            if (code == 0) {
                EXPECT_FALSE(exists(redo));
                EXPECT_TRUE(failed.empty() || failed == "flock" || failed == "close");
            }
            if (code == 6) {
                EXPECT_EQ(now, before);
                EXPECT_FALSE(exists(redo));
            }
        }
        EXPECT_EQ(settle(file.path()), 0);
        now = read_file(file.path());
        EXPECT_TRUE(now == before || now == after);
        if (code == 3) EXPECT_EQ(now, after);
        EXPECT_FALSE(exists(redo));
        EXPECT_EQ(file_mode(file.path()) & 07777, 0604u);
        if (c.in_place) EXPECT_EQ(inode_of(file.path()), inode);

        replace_calls calls_again;
        ASSERT_EQ(rebuild_with(file.path(), calls_again, c.in_place), 0);
        EXPECT_EQ(read_file(file.path()), after);
        EXPECT_EQ(names_in(file.directory()), std::vector<std::string>{"KORVALD.HCB"});
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ReplaceFaults, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<fault_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReplaceFullDisk, ARealFullDiskLosesNothingAndTheNextRebuildWorks) {
    small_disk disk("", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string before = grown_tree(random_entries(1200, grown_order::sorted, 5));
    std::string path = disk.dir() + "/KORVALD.HCB";
    write_file(path, before);
    fill_disk(disk.dir() + "/filler");
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "renamed");
        replace_calls calls;
        char* said = nullptr;
        size_t said_size = 0;
        FILE* err = open_memstream(&said, &said_size);
        FILE* quiet = fopen("/dev/null", "w");
        EXPECT_EQ(rebuild_tree(path.c_str(), in_place_if(in_place), calls, quiet, err), 6);
        fclose(quiet);
        fclose(err);
        // The message names the file that could not be written: the new one.
        EXPECT_NE(std::string(said).find(": cannot write " + path +
                                         ".rebuild: No space left on device; nothing changed"),
                  std::string::npos)
            << said;
        free(said);
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(names_in(disk.dir()), (std::vector<std::string>{"KORVALD.HCB", "filler"}));
    }
    ASSERT_EQ(unlink((disk.dir() + "/filler").c_str()), 0);
    replace_calls calls;
    EXPECT_EQ(rebuild_with(path.c_str(), calls, true), 0);
    EXPECT_EQ(read_file(path), rebuilt_bytes(before));
}

TEST(ReplaceLock, RefusedWhileTheDirectoryIsLockedAsVeltrimLocksIt) {
    const std::string before = old_tree();
    temp_tree file(before);
    int dir = open(file.directory().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0);
    replace_calls calls;
    EXPECT_EQ(rebuild_with(file.path(), calls), 7);
    EXPECT_EQ(read_file(file.path()), before);
    close(dir);
    EXPECT_EQ(rebuild_with(file.path(), calls), 0);
    EXPECT_NE(read_file(file.path()), before);
}

// Another tree renamed over the path between the open of the file and its
// lock: the lock is held on a file that no longer has the name.  The
// rebuild must take the file the name now holds, not put a rebuild of the
// older tree over it.
class renaming_at_the_lock : public replace_calls {
public:
    std::function<void()> at_lock;
    int flock(int fd, int operation) override {
        struct stat facts;
        if (at_lock && fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
            at_lock();
            at_lock = nullptr;
        }
        return replace_calls::flock(fd, operation);
    }
};

TEST(ReplaceLock, AFileRenamedOverThePathAtTheLockIsTheOneRebuilt) {
    const std::string older = grown_tree(random_entries(200, grown_order::sorted, 8));
    const std::string newer = grown_tree(random_entries(150, grown_order::random, 9));
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "renamed");
        temp_tree file(older);
        const std::string other = file.directory() + "/newer";
        write_file(other, newer);
        renaming_at_the_lock calls;
        calls.at_lock = [&] { ASSERT_EQ(rename(other.c_str(), file.path()), 0); };
        EXPECT_EQ(rebuild_with(file.path(), calls, in_place), 0);
        EXPECT_EQ(record_heads(read_file(file.path())), record_heads(newer));
        EXPECT_EQ(read_file(file.path()), rebuilt_bytes(newer));
    }
}

// A tree with a second name is rebuilt in place, without being asked: both
// names see the new tree, which keeps the inode; the report says why.
TEST(ReplaceInPlace, AHardLinkedTreeIsRebuiltInPlaceAndEveryNameSeesIt) {
    const std::string before = old_tree();
    temp_tree file(before);
    const std::string second = file.directory() + "/second.hcb";
    ASSERT_EQ(link(file.path(), second.c_str()), 0);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* err = fopen("/dev/null", "w");
    replace_calls calls;
    EXPECT_EQ(rebuild_tree(file.path(), rebuild_options(), calls, out, err), 0);
    fclose(out);
    fclose(err);
    std::string report = text;
    free(text);
    EXPECT_NE(report.find("in place: the file has other names (hard links), and every name sees "
                          "the new tree\nrebuilt\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(read_file(file.path()), rebuilt_bytes(before));
    EXPECT_EQ(read_file(second), read_file(file.path()));
    EXPECT_EQ(inode_of(second), inode_of(file.path()));
    unlink(second.c_str());
}

// The redo of a rebuild in place that a stop left, written into a tree it
// was made for: as found, half copied, or copied already; and refused,
// nothing changed, where it is no whole redo or the tree was changed since.
struct redo_case {
    const char* name;
    // The tree file's bytes, from the old tree, the new one and the redo.
    std::function<std::string(const std::string& old_tree, const std::string& new_tree)> tree;
    bool damage_redo;  // a byte of the redo changed
    int exit_code;
};

std::string half_copied(const std::string& old_tree, const std::string& new_tree) {
    std::string bytes = old_tree;
    bytes.replace(0, redo_sector * 2, new_tree.substr(0, redo_sector * 2));
    return bytes;
}

const redo_case redo_cases[] = {
    {"untouched", [](const std::string& o, const std::string&) { return o; }, false, 0},
    {"half_copied", half_copied, false, 0},
    {"copied_not_cut",
     [](const std::string& o, const std::string& n) {
         std::string bytes = o;
         bytes.replace(0, n.size(), n);
         return bytes;
     },
     false, 0},
    {"copied_and_cut", [](const std::string&, const std::string& n) { return n; }, false, 0},
    {"no_whole_redo", [](const std::string& o, const std::string&) { return o; }, true, 4},
    {"tree_changed_since",
     [](const std::string& o, const std::string&) {
         std::string bytes = o;
         bytes[3 * redo_sector + 5] ^= 0x20;
         return bytes;
     },
     false, 4},
    {"another_tree", [](const std::string&, const std::string&) { return sample_tree(); }, false,
     4},
    // Copied and cut, then grown by veltrim before the redo was removed: the
    // tree is neither the old length nor the new one.
    {"copied_cut_and_grown_since",
     [](const std::string&, const std::string& n) {
         std::string bytes = n;
         append(bytes, record_bytes("YANKEE", "HUB4"));
         return bytes;
     },
     false, 4},
};

class ReplaceRedo : public testing::TestWithParam<redo_case> {};

TEST_P(ReplaceRedo, CompletedWhereItBelongsAndRefusedElsewhere) {
    const redo_case& c = GetParam();
    // A tree with two records that no search finds: the new one is shorter
    // by two records.
    std::string old_bytes = old_tree();
    append(old_bytes, record_bytes("ZZZZZ", "HUB9"));
    append(old_bytes, record_bytes("ZZZZY", "HUB9"));
    std::string dropped = old_bytes.substr(0, old_bytes.size() - 2 * tree_layout::record_size);
    const std::string new_bytes = rebuilt_bytes(dropped);
    temp_tree old_file(old_bytes);
    tree_reader old_reader;
    ASSERT_TRUE(old_reader.open(old_file.path()));
    redo_contents redo;
    ASSERT_TRUE(
        make_redo(old_reader, std::vector<uint8_t>(new_bytes.begin(), new_bytes.end()), &redo));
    std::vector<uint8_t> encoded = encode_redo(redo);
    if (c.damage_redo) encoded[encoded.size() / 2] ^= 1;

    const std::string tree = c.tree(old_bytes, new_bytes);
    temp_tree file(tree);
    const std::string redo_path = file.directory() + "/KORVALD.HCR";
    write_file(redo_path, std::string(encoded.begin(), encoded.end()));
    EXPECT_EQ(settle(file.path()), c.exit_code);
    if (c.exit_code == 0) {
        EXPECT_EQ(read_file(file.path()), new_bytes);
        EXPECT_FALSE(exists(redo_path));
    } else {
        EXPECT_EQ(read_file(file.path()), tree);
        EXPECT_TRUE(exists(redo_path));
        unlink(redo_path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(States, ReplaceRedo, testing::ValuesIn(redo_cases),
                         [](const testing::TestParamInfo<redo_case>& info) {
                             return std::string(info.param.name);
                         });

// Standard output that refuses the report's last line, which follows the
// replacement: exit 3 says that the tree was replaced.  One that refuses
// the report itself, which comes first, leaves the tree as it was (exit 6).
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
        int code = rebuild_tree(file.path(), rebuild_options(), calls, out, err);
        fclose(out);
        fclose(err);
        EXPECT_EQ(code, refuse_all ? 6 : 3);
        EXPECT_EQ(read_file(file.path()) == before, refuse_all);
        EXPECT_FALSE(exists(beside_names::temporary(file.path())));
    }
}

}  // namespace
