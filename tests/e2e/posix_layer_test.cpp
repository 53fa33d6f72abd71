// SPDX-License-Identifier: MIT
// veltrim's POSIX layer called directly, in throw-away stations: where the
// tree's journal lies (beside the file the tree really is, and at the
// station's link), what each journal call answers for every kind of thing
// under the journal's name (run as an unprivileged user, since root reads
// and writes what others may not), the tree's lock and the wait for its
// holder, the tree opened without being created, and the tree's length
// limit.  fsync is taken over here, so that the directories the layer
// syncs can be named.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "open_files.h"
#include "platform.h"
#include "station.h"

namespace {

// The directories fsync'd since the last clear, by their real paths.
std::vector<std::string> synced_directories;

}  // namespace

extern "C" int fsync(int fd) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        char link[64];
        char path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t length = readlink(link, path, sizeof path);
        if (length > 0) synced_directories.push_back(std::string(path, size_t(length)));
    }
    return int(syscall(SYS_fsync, fd));
}

namespace {

using platform::journal_state;

const char* name_of(journal_state state) {
    return state == journal_state::absent    ? "absent"
           : state == journal_state::present ? "present"
                                             : "unusable";
}

std::string real(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string whole = resolved != nullptr ? resolved : path + " (unresolved)";
    free(resolved);
    return whole;
}

bool is_link(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool is_fifo(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool is_there(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Every name under dir, as a path below it, directories too, sorted.
std::vector<std::string> everything_under(const std::string& dir, const std::string& below = "") {
    std::vector<std::string> found;
    for (const std::string& name : names_in(dir + below)) {
        std::string path = below + "/" + name;
        found.push_back(path.substr(1));
        if (is_directory(dir + path) && !is_link(dir + path)) {
            for (const std::string& deeper : everything_under(dir, path)) found.push_back(deeper);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A record of the tree file (a root without links), enough to tell trees.
std::string one_record(const char* call) {
    std::string record(23, '\0');
    record.replace(1, strlen(call), call);
    record.replace(15, 8, std::string(8, '\xFF'));
    return record;
}

// The layer names SYSTEM from the current directory: each test runs in its
// station's root, and closes what it left open.
class in_station {
public:
    explicit in_station(const std::string& root) {
        if (getcwd(previous, sizeof previous) == nullptr) previous[0] = 0;
        if (chdir(root.c_str()) != 0) ADD_FAILURE() << "cannot enter " << root;
    }
    ~in_station() {
        open_files::close_all();
        if (previous[0] != 0 && chdir(previous) != 0) ADD_FAILURE() << "cannot go back";
    }

private:
    char previous[4096];
};

std::string read_handle(platform::handle file) {
    uint32_t length = 0;
    if (!platform::length(file, &length)) return "(no length)";
    std::string bytes(length, '\0');
    int32_t got = platform::read_at(file, 0, &bytes[0], length);
    return got == int32_t(length) ? bytes : "(read failed)";
}

bool write_handle(platform::handle file, const std::string& bytes) {
    return platform::write(file, bytes.data(), uint32_t(bytes.size())) && platform::sync(file);
}

// ---- Where the journal lies -----------------------------------------------------

struct place_case {
    const char* name;
    // Makes the tree (links included) in the station; below base.
    std::function<void(const station&)> arrange;
    const char* journal;   // where a new journal goes, below base
    const char* leftover;  // a journal left before, below base, or null
    bool has_tree = true;  // false: open_existing_tree finds none
};

void PrintTo(const place_case& c, std::ostream* out) { *out << c.name; }

void make_dir(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path; }

void make_link(const std::string& target, const std::string& path) {
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str())) << path;
}

// The tree in base/elsewhere under name, the station's tree a link to it.
std::function<void(const station&)> linked_to(const std::string& name, bool relative = false) {
    return [name, relative](const station& s) {
        make_dir(s.base + "/elsewhere");
        write_file(s.base + "/elsewhere/" + name, one_record("ELSE"));
        make_link(relative ? "../../elsewhere/" + name : s.base + "/elsewhere/" + name,
                  s.tree_path());
    };
}

const place_case place_cases[] = {
    {"tree_in_system", [](const station& s) { s.put_tree(one_record("HOME")); },
     "station/SYSTEM/KORVALD.HCJ", nullptr},
    {"tree_through_a_symlink", linked_to("KORVALD.HCB"), "elsewhere/KORVALD.HCJ", nullptr},
    {"tree_through_a_relative_symlink", linked_to("KORVALD.HCB", true), "elsewhere/KORVALD.HCJ",
     nullptr},
    {"symlink_to_small_letters", linked_to("korvald.hcb"), "elsewhere/KORVALD.HCJ", nullptr},
    {"symlink_to_another_name", linked_to("station1.tree"), "elsewhere/station1.HCJ", nullptr},
    {"symlink_to_a_name_without_extension", linked_to("hometree"), "elsewhere/hometree.HCJ",
     nullptr},
    {"symlink_to_small_letters_beside_it",
     [](const station& s) {
         write_file(s.system + "/korvald.hcb", one_record("HOME"));
         make_link("korvald.hcb", s.tree_path());
     },
     "station/SYSTEM/KORVALD.HCJ", nullptr},
    {"chain_of_symlinks",
     [](const station& s) {
         make_dir(s.base + "/elsewhere");
         make_dir(s.base + "/deeper");
         write_file(s.base + "/deeper/main.dat", one_record("DEEP"));
         make_link(s.base + "/deeper/main.dat", s.base + "/elsewhere/KORVALD.HCB");
         make_link(s.base + "/elsewhere/KORVALD.HCB", s.tree_path());
     },
     "deeper/main.HCJ", nullptr},
    {"system_through_a_symlink",
     [](const station& s) {
         make_dir(s.base + "/disk");
         ASSERT_EQ(0, rename(s.system.c_str(), (s.base + "/disk/SYS").c_str()));
         make_link(s.base + "/disk/SYS", s.system);
         s.put_tree(one_record("HOME"));
     },
     "disk/SYS/KORVALD.HCJ", nullptr},
    {"small_letters_with_a_leftover",
     [](const station& s) {
         ASSERT_EQ(0, rename(s.system.c_str(), (s.root + "/system").c_str()));
         write_file(s.root + "/system/korvald.hcb", one_record("HOME"));
         write_file(s.root + "/system/korvald.hcj", "LEFT");
     },
     "station/system/KORVALD.HCJ", "station/system/korvald.hcj"},
    {"leftover_beside_the_station_link", linked_to("KORVALD.HCB"), "elsewhere/KORVALD.HCJ",
     "station/SYSTEM/KORVALD.HCJ"},
    {"no_tree", [](const station&) {}, "station/SYSTEM/KORVALD.HCJ", nullptr, false},
    {"no_tree_but_a_dangling_symlink",
     [](const station& s) { make_link(s.base + "/gone/KORVALD.HCB", s.tree_path()); },
     "station/SYSTEM/KORVALD.HCJ", nullptr, false},
};

class JournalPlace : public testing::TestWithParam<place_case> {};

// A new journal goes where the tree really is, and only there; it is found
// and read back there, and its deletion removes it, with the directory
// that holds it synced each time.  A leftover is found first and replaced.
TEST_P(JournalPlace, NewJournalLiesWhereTheTreeReallyIs) {
    const place_case& c = GetParam();
    station s;
    c.arrange(s);
    if (c.leftover != nullptr && !is_there(s.base + "/" + c.leftover)) {
        write_file(s.base + "/" + c.leftover, "LEFT");
    }
    const std::vector<std::string> before = everything_under(s.base);
    const std::string journal = s.base + "/" + c.journal;
    const std::string journal_dir = real(journal.substr(0, journal.rfind('/')));
    in_station here(s.root);

    platform::handle tree = platform::open_existing_tree();
    if (c.has_tree) {
        ASSERT_GE(tree, 0) << "the tree did not open";
    } else {
        ASSERT_EQ(platform::tree_absent, tree);
    }
    EXPECT_STREQ(c.leftover != nullptr ? "present" : "absent", name_of(platform::find_journal()));
    synced_directories.clear();

    platform::handle made = platform::create_journal();
    ASSERT_GE(made, 0);
    ASSERT_TRUE(write_handle(made, "JOURNAL"));
    platform::close(made);
    EXPECT_TRUE(platform::flush_tree_directory());

    std::vector<std::string> now = everything_under(s.base);
    std::vector<std::string> expected = before;
    if (c.leftover != nullptr)
        expected.erase(std::find(expected.begin(), expected.end(), c.leftover));
    expected.push_back(c.journal);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, now);
    EXPECT_EQ("JOURNAL", file_bytes(journal));
    EXPECT_NE(synced_directories.end(),
              std::find(synced_directories.begin(), synced_directories.end(), journal_dir))
        << "the journal's directory " << journal_dir << " was not synced";
    if (c.leftover != nullptr) {
        std::string leftover = s.base + "/" + c.leftover;
        std::string leftover_dir = real(leftover.substr(0, leftover.rfind('/')));
        EXPECT_NE(synced_directories.end(),
                  std::find(synced_directories.begin(), synced_directories.end(), leftover_dir))
            << "the leftover's directory " << leftover_dir << " was not synced";
    }

    EXPECT_STREQ("present", name_of(platform::find_journal()));
    platform::handle read_back = platform::open_journal();
    ASSERT_GE(read_back, 0);
    EXPECT_EQ("JOURNAL", read_handle(read_back));
    EXPECT_FALSE(platform::write(read_back, "X", 1)) << "the journal is opened for reading only";
    platform::close(read_back);

    synced_directories.clear();
    EXPECT_TRUE(platform::delete_journal());
    EXPECT_TRUE(platform::flush_tree_directory());
    EXPECT_FALSE(is_there(journal));
    EXPECT_STREQ("absent", name_of(platform::find_journal()));
    EXPECT_NE(synced_directories.end(),
              std::find(synced_directories.begin(), synced_directories.end(), journal_dir));
}

INSTANTIATE_TEST_SUITE_P(Stations, JournalPlace, testing::ValuesIn(place_cases),
                         [](const testing::TestParamInfo<place_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- A journal beside the station's link (where earlier builds wrote it) ---------

struct beside_link_case {
    const char* name;
    const char* at_link;  // SYSTEM/KORVALD.HCJ: its bytes, "dir" for a directory, null for none
    const char* at_tree;  // elsewhere/KORVALD.HCJ, beside the real tree: the same
    bool hard_linked;     // the two are one file
    journal_state found;
    const char* read;  // what open_journal reads, null for no handle
};

void PrintTo(const beside_link_case& c, std::ostream* out) { *out << c.name; }

const beside_link_case beside_link_cases[] = {
    {"beside_the_link_alone", "OLD", nullptr, false, journal_state::present, "OLD"},
    {"beside_the_tree_alone", nullptr, "NEW", false, journal_state::present, "NEW"},
    {"two_different_journals", "OLD", "NEW", false, journal_state::unusable, nullptr},
    {"one_journal_under_both_names", "ONE", "ONE", true, journal_state::present, "ONE"},
    {"a_directory_beside_the_link", "dir", "NEW", false, journal_state::unusable, nullptr},
    {"a_directory_beside_the_tree", "OLD", "dir", false, journal_state::unusable, nullptr},
};

void put_journal(const std::string& path, const char* what) {
    if (what == std::string("dir")) {
        make_dir(path);
    } else {
        write_file(path, what);
    }
}

class JournalBesideLink : public testing::TestWithParam<beside_link_case> {};

// The station's SYSTEM/KORVALD.HCB is a symlink to elsewhere/KORVALD.HCB.
TEST_P(JournalBesideLink, IsTheTreesJournalToo) {
    const beside_link_case& c = GetParam();
    station s;
    linked_to("KORVALD.HCB")(s);
    const std::string at_link = s.system + "/KORVALD.HCJ";
    const std::string at_tree = s.base + "/elsewhere/KORVALD.HCJ";
    if (c.at_tree != nullptr) put_journal(at_tree, c.at_tree);
    if (c.hard_linked) {
        ASSERT_EQ(0, link(at_tree.c_str(), at_link.c_str()));
    } else if (c.at_link != nullptr) {
        put_journal(at_link, c.at_link);
    }
    in_station here(s.root);
    ASSERT_GE(platform::open_existing_tree(), 0);

    EXPECT_STREQ(name_of(c.found), name_of(platform::find_journal()));
    platform::handle journal = platform::open_journal();
    if (c.read == nullptr) {
        EXPECT_EQ(platform::no_handle, journal);
        // Nothing was touched: the run stops on it.
        EXPECT_EQ(c.at_link != std::string("dir"), exists(at_link) && !is_directory(at_link));
        EXPECT_EQ(c.at_tree != std::string("dir"), exists(at_tree) && !is_directory(at_tree));
        return;
    }
    ASSERT_GE(journal, 0);
    EXPECT_EQ(c.read, read_handle(journal));
    platform::close(journal);

    synced_directories.clear();
    EXPECT_TRUE(platform::delete_journal());
    EXPECT_TRUE(platform::flush_tree_directory());
    EXPECT_FALSE(is_there(at_link));
    EXPECT_FALSE(is_there(at_tree));
    EXPECT_STREQ("absent", name_of(platform::find_journal()));
    std::set<std::string> synced(synced_directories.begin(), synced_directories.end());
    if (c.at_link != nullptr) EXPECT_EQ(1u, synced.count(real(s.system))) << "SYSTEM not synced";
    EXPECT_EQ(1u, synced.count(real(s.base + "/elsewhere"))) << "the tree's directory not synced";
}

INSTANTIATE_TEST_SUITE_P(Stations, JournalBesideLink, testing::ValuesIn(beside_link_cases),
                         [](const testing::TestParamInfo<beside_link_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- What lies under the journal's name ---------------------------------------------

const uid_t nobody = 65534;

// The answers of calls, made in a child process in the station's root as
// an unprivileged user (when this process is root); "hung" when they took
// more than ten seconds, which only a blocked open would.
std::string answers_as_nobody(const station& s, const std::function<std::string()>& calls) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        alarm(10);
        bool dropped = geteuid() != 0 ||
                       (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0);
        std::string answer = !dropped                     ? "not dropped"
                             : chdir(s.root.c_str()) != 0 ? "no station"
                                                          : calls();
        ssize_t written = write(pipe_ends[1], answer.data(), answer.size());
        _exit(written == ssize_t(answer.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, size_t(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? "hung" : "crashed";
    return answer;
}

// The station given to that user, the files already in it kept as they are
// (those of another user stay that user's).
void give_station_to_nobody(const station& s) {
    if (geteuid() != 0) return;
    for (const std::string& dir : {s.base, s.root, s.system}) {
        ASSERT_EQ(0, chown(dir.c_str(), nobody, nobody)) << dir;
    }
}

struct kind_case {
    const char* name;
    // Makes it under the journal's name, owned as a file of this user
    // would be unless the row says otherwise.
    std::function<void(const station&, const std::string&)> make;
    bool needs_another_user;  // the row means nothing to a process that is that user
    journal_state found;
    const char* read;  // what open_journal reads, null for no handle
    bool created;      // create_journal gives a new journal in its place
    bool deleted;      // delete_journal leaves none
};

void PrintTo(const kind_case& c, std::ostream* out) { *out << c.name; }

void owned_by_nobody(const std::string& path) {
    if (geteuid() == 0) ASSERT_EQ(0, lchown(path.c_str(), nobody, nobody)) << path;
}

const kind_case kind_cases[] = {
    {"directory", [](const station&, const std::string& p) { make_dir(p); }, false,
     journal_state::unusable, nullptr, false, false},
    {"fifo", [](const station&, const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0666)); },
     false, journal_state::unusable, nullptr, false, false},
    {"dangling_symlink",
     [](const station& s, const std::string& p) { make_link(s.base + "/gone", p); }, false,
     journal_state::unusable, nullptr, false, true},
    {"symlink_to_a_device", [](const station&, const std::string& p) { make_link("/dev/zero", p); },
     false, journal_state::unusable, nullptr, false, true},
    {"symlink_to_a_regular_file",
     [](const station& s, const std::string& p) {
         write_file(s.base + "/target", "LINKED");
         owned_by_nobody(s.base + "/target");
         make_link(s.base + "/target", p);
     },
     false, journal_state::present, "LINKED", false, true},
    {"unreadable",
     [](const station&, const std::string& p) {
         write_file(p, "SECRET", 0000);
         owned_by_nobody(p);
     },
     true, journal_state::unusable, nullptr, true, true},
    {"another_users_private_file",
     [](const station&, const std::string& p) { write_file(p, "THEIRS", 0600); }, true,
     journal_state::unusable, nullptr, true, true},
    {"read_only",
     [](const station&, const std::string& p) {
         write_file(p, "PENDING", 0444);
         owned_by_nobody(p);
     },
     false, journal_state::present, "PENDING", true, true},
    {"another_users_readable_file",
     [](const station&, const std::string& p) { write_file(p, "THEIRS", 0644); }, true,
     journal_state::present, "THEIRS", true, true},
};

class JournalName : public testing::TestWithParam<kind_case> {
protected:
    void SetUp() override {
        if (GetParam().needs_another_user && geteuid() != 0) {
            GTEST_SKIP() << "needs root to make another user's file";
        }
    }
};

// None of the calls blocks (a FIFO is never opened for writing) or
// creates through a symlink; what is not a journal is left as it is.
TEST_P(JournalName, EachCallAnswersWithoutBlockingOrWritingThroughIt) {
    const kind_case& c = GetParam();
    station s;
    s.put_tree(one_record("HOME"));
    owned_by_nobody(s.tree_path());
    const std::string journal = s.system + "/KORVALD.HCJ";
    c.make(s, journal);
    give_station_to_nobody(s);

    std::string answer = answers_as_nobody(s, [] {
        in_station here(".");
        if (platform::open_existing_tree() < 0) return std::string("no tree");
        std::string found = name_of(platform::find_journal());
        platform::handle read = platform::open_journal();
        std::string bytes = read < 0 ? "none" : read_handle(read);
        platform::handle made = platform::create_journal();
        return found + " " + bytes + " " + (made < 0 ? "not created" : "created");
    });

    std::string expected = std::string(name_of(c.found)) + " " + (c.read ? c.read : "none") + " " +
                           (c.created ? "created" : "not created");
    EXPECT_EQ(expected, answer);
    if (!c.created) {
        // Left as it was: still a directory, FIFO or link, and no file made
        // where a link leads.
        if (std::string(c.name) == "directory") EXPECT_TRUE(is_directory(journal));
        if (std::string(c.name) == "fifo") EXPECT_TRUE(is_fifo(journal));
        if (is_link(journal)) EXPECT_FALSE(exists(s.base + "/gone"));
        if (std::string(c.name) == "symlink_to_a_regular_file") {
            EXPECT_EQ("LINKED", read_file(s.base + "/target"));
        }
    } else {
        EXPECT_FALSE(is_link(journal));
        EXPECT_EQ("", file_bytes(journal)) << "the new journal is empty";
    }
}

TEST_P(JournalName, DeletionRemovesOnlyWhatAJournalCanBe) {
    const kind_case& c = GetParam();
    station s;
    s.put_tree(one_record("HOME"));
    owned_by_nobody(s.tree_path());
    const std::string journal = s.system + "/KORVALD.HCJ";
    c.make(s, journal);
    give_station_to_nobody(s);

    std::string answer = answers_as_nobody(s, [] {
        in_station here(".");
        if (platform::open_existing_tree() < 0) return std::string("no tree");
        return std::string(platform::delete_journal() ? "deleted" : "kept");
    });

    EXPECT_EQ(c.deleted ? "deleted" : "kept", answer);
    EXPECT_EQ(!c.deleted, is_there(journal));
    if (std::string(c.name) == "symlink_to_a_regular_file") {
        EXPECT_EQ("LINKED", read_file(s.base + "/target")) << "only the link goes";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JournalName, testing::ValuesIn(kind_cases),
                         [](const testing::TestParamInfo<kind_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- A tree whose real path is longer than a path may be ------------------------------

// Directories nested under base/deep, each with a name of 200 characters,
// made and removed through descriptors (no path reaches the deepest).
class deep_directories {
public:
    deep_directories(const std::string& base, int levels) : name(200, 'd') {
        mkdir((base + "/deep").c_str(), 0755);
        fds.push_back(open((base + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int k = 0; k < levels; ++k) {
            mkdirat(fds.back(), name.c_str(), 0755);
            fds.push_back(openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    ~deep_directories() {
        for (size_t k = fds.size(); k-- > 0;) {
            for (const char* entry : {"KORVALD.HCB", "hop", "KORVALD.HCJ"}) {
                unlinkat(fds[k], entry, 0);
            }
            if (k + 1 < fds.size()) unlinkat(fds[k], name.c_str(), AT_REMOVEDIR);
            close(fds[k]);
        }
    }
    // The relative path of levels directories.
    std::string levels_of(int count) const {
        std::string path;
        for (int k = 0; k < count; ++k) path += name + "/";
        return path;
    }
    const std::string name;
    std::vector<int> fds;
};

// The station's link leads, through a second link halfway, to a tree whose
// real path no path buffer holds: the journal's places cannot be told, so
// no journal is taken as absent, and none is made somewhere else.
TEST(JournalPlaceUnknown, TreeBeyondThePathLimitHasAnUnusableJournal) {
    station s;
    const int levels = 24;  // some 4,800 characters
    deep_directories deep(s.base, levels);
    int last = deep.fds.back();
    int tree_fd = openat(last, "KORVALD.HCB", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(tree_fd, 0);
    ASSERT_EQ(23, write(tree_fd, one_record("DEEP").data(), 23));
    close(tree_fd);
    const int half = levels / 2;
    ASSERT_EQ(0, symlinkat((deep.levels_of(levels - half) + "KORVALD.HCB").c_str(),
                           deep.fds[size_t(half)], "hop"));
    make_link(s.base + "/deep/" + deep.levels_of(half) + "hop", s.tree_path());
    in_station here(s.root);

    platform::handle tree = platform::open_existing_tree();

    ASSERT_GE(tree, 0) << "the tree is there, and nobody holds it";
    EXPECT_EQ(one_record("DEEP"), read_handle(tree));
    EXPECT_STREQ("unusable", name_of(platform::find_journal()));
    EXPECT_EQ(platform::no_handle, platform::create_journal());
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
}

// ---- The tree's lock: a run waits a little for a holder -------------------------------

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double thread_cpu_seconds() {
    struct rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct holder {
    int how;      // LOCK_SH (hcbtool's readers) or LOCK_EX (a rebuild)
    int hold_ms;  // from the start of the call; -1: past its end
};

struct lock_case {
    const char* name;
    bool existing;  // open_existing_tree, else open_tree
    std::vector<holder> holders;
    bool opened;  // the tree is had; otherwise tree_in_use
};

void PrintTo(const lock_case& c, std::ostream* out) { *out << c.name; }

const lock_case lock_cases[] = {
    {"reader_lets_go", false, {{LOCK_SH, 300}}, true},
    {"reader_lets_go_of_an_existing_tree", true, {{LOCK_SH, 300}}, true},
    {"two_readers_let_go_in_turn", false, {{LOCK_SH, 200}, {LOCK_SH, 700}}, true},
    {"rebuild_lets_go", true, {{LOCK_EX, 300}}, true},
    {"reader_holds_on", false, {{LOCK_SH, -1}}, false},
    {"reader_holds_on_to_an_existing_tree", true, {{LOCK_SH, -1}}, false},
};

class TreeLock : public testing::TestWithParam<lock_case> {};

// The holders take the tree's lock through descriptors of their own before
// the call, so the call can have the tree only once they have let go.
// Held past five seconds, the tree is in use; the wait sleeps (the
// thread's processor time stays small) and takes nothing meanwhile.
TEST_P(TreeLock, RunWaitsFiveSecondsForItsHolder) {
    const lock_case& c = GetParam();
    station s;
    const std::string tree = one_record("HOME");
    s.put_tree(tree);
    std::vector<int> held;
    for (const holder& h : c.holders) {
        int fd = open(s.tree_path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, flock(fd, h.how | LOCK_NB));
        held.push_back(fd);
    }
    std::vector<std::thread> letting_go;
    for (size_t k = 0; k < held.size(); ++k) {
        if (c.holders[k].hold_ms < 0) continue;
        letting_go.emplace_back([fd = held[k], ms = c.holders[k].hold_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            close(fd);
        });
    }
    in_station here(s.root);

    double start = seconds_now();
    double cpu_start = thread_cpu_seconds();
    platform::handle got = c.existing ? platform::open_existing_tree() : platform::open_tree();
    double waited = seconds_now() - start;
    double cpu = thread_cpu_seconds() - cpu_start;

    for (std::thread& t : letting_go) t.join();
    for (size_t k = 0; k < held.size(); ++k) {
        if (c.holders[k].hold_ms < 0) close(held[k]);
    }
    if (c.opened) {
        ASSERT_GE(got, 0);
        EXPECT_EQ(tree, read_handle(got));
        // Held: no other writer has it now.
        int other = open(s.tree_path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(0, flock(other, LOCK_SH | LOCK_NB));
        close(other);
    } else {
        EXPECT_EQ(platform::tree_in_use, got);
        EXPECT_GE(waited, 4.9) << "gave up before five seconds";
        EXPECT_LT(cpu, 1.0) << "the wait spun";
    }
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
}

INSTANTIATE_TEST_SUITE_P(Holders, TreeLock, testing::ValuesIn(lock_cases),
                         [](const testing::TestParamInfo<lock_case>& info) {
                             return std::string(info.param.name);
                         });

// A rebuild renames a new tree over the name while the run waits for the
// old file's lock: the run, once the old file is let go, opens the tree
// the name now holds.
TEST(TreeLockRenamed, RunTakesTheTreeTheNameHoldsOnceLetGo) {
    station s;
    s.put_tree(one_record("OLD"));
    int old_file = open(s.tree_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_file, 0);
    ASSERT_EQ(0, flock(old_file, LOCK_EX | LOCK_NB));
    const std::string rebuilt = one_record("NEW") + one_record("NEWER");
    std::thread rebuild([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_file(s.system + "/rebuilt", rebuilt);
        rename((s.system + "/rebuilt").c_str(), s.tree_path().c_str());
        close(old_file);
    });
    in_station here(s.root);

    platform::handle got = platform::open_tree();
    rebuild.join();

    ASSERT_GE(got, 0);
    EXPECT_EQ(rebuilt, read_handle(got));
}

// ---- The tree opened without being created -------------------------------------------

struct existing_case {
    const char* name;
    std::function<void(const station&)> arrange;
    const char* answer;  // "tree", "absent" or "none"
};

void PrintTo(const existing_case& c, std::ostream* out) { *out << c.name; }

const existing_case existing_cases[] = {
    {"regular_file", [](const station& s) { s.put_tree(one_record("HOME")); }, "tree"},
    {"empty_file", [](const station& s) { s.put_tree(""); }, "tree"},
    {"no_tree", [](const station&) {}, "absent"},
    {"no_system", [](const station& s) { ASSERT_EQ(0, rmdir(s.system.c_str())); }, "absent"},
    {"dangling_symlink", [](const station& s) { make_link(s.base + "/gone", s.tree_path()); },
     "absent"},
    {"directory", [](const station& s) { make_dir(s.tree_path()); }, "none"},
    {"fifo", [](const station& s) { ASSERT_EQ(0, mkfifo(s.tree_path().c_str(), 0666)); }, "none"},
    {"symlink_to_a_device", [](const station& s) { make_link("/dev/zero", s.tree_path()); },
     "none"},
};

class ExistingTree : public testing::TestWithParam<existing_case> {};

// Nothing is created, truncated or waited on.
TEST_P(ExistingTree, IsOpenedAsItIsOrNotAtAll) {
    const existing_case& c = GetParam();
    station s;
    c.arrange(s);
    const std::vector<std::string> before = everything_under(s.base);
    struct stat status;
    bool regular = lstat(s.tree_path().c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const std::string bytes = regular ? read_file(s.tree_path()) : "";
    in_station here(s.root);

    platform::handle got = platform::open_existing_tree();

    std::string answer = got >= 0                       ? "tree"
                         : got == platform::tree_absent ? "absent"
                         : got == platform::no_handle   ? "none"
                                                        : "in use";
    EXPECT_EQ(c.answer, answer);
    if (got >= 0) EXPECT_EQ(bytes, read_handle(got));
    EXPECT_EQ(before, everything_under(s.base));
    if (regular) EXPECT_EQ(bytes, read_file(s.tree_path()));
}

INSTANTIATE_TEST_SUITE_P(Trees, ExistingTree, testing::ValuesIn(existing_cases),
                         [](const testing::TestParamInfo<existing_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- The tree's length limit ----------------------------------------------------------

struct limit_case {
    const char* name;
    rlim_t process_limit;  // ulimit -f, in bytes
    uint32_t limit;
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

const limit_case limit_cases[] = {
    {"no_limit_but_the_links", RLIM_INFINITY, 0x7FFFFFFF},
    {"process_limit_below", 1000000, 1000000},
    {"process_limit_above", rlim_t(5) << 30, 0x7FFFFFFF},
};

class TreeLengthLimit : public testing::TestWithParam<limit_case> {};

TEST_P(TreeLengthLimit, IsTheSmallerOfTheLinksAndTheProcesssLimit) {
    station s;
    s.put_tree(one_record("HOME"));
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit lowered = saved;
    lowered.rlim_cur = GetParam().process_limit;
    if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max) {
        lowered.rlim_cur = saved.rlim_max;
    }
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lowered));
    uint32_t limit;
    {
        in_station here(s.root);
        platform::handle tree = platform::open_tree();
        ASSERT_GE(tree, 0);
        limit = platform::tree_length_limit(tree);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(GetParam().limit, limit);
}

INSTANTIATE_TEST_SUITE_P(Limits, TreeLengthLimit, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<limit_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
