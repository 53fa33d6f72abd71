// SPDX-License-Identifier: MIT
// The DOS layer's calls on the tree's journal (SYSTEM\KORVALD.HCJ) and on
// the tree opened without being created, over the in-memory DOS: what each
// answers for no journal, a journal, a read-only one and a directory of
// that name; and the journal's bytes checked on disk after its sync, as
// the tree's are, where DOSBox on a full host disk reports a write and
// loses its bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "dos_restart.h"
#include "fake_dos.h"
#include "layer.h"
#include "open_files.h"
#include "platform.h"

// The end of the process, which no call here reaches: the layer's own
// would return to DOS.
void platform::exit_process(int code) {
    open_files::close_all();
    dos_layer::release_tree_memory();
    throw std::runtime_error("the process ended with code " + std::to_string(code));
}

namespace {

using platform::journal_state;

const std::string journal_path = "SYSTEM\\KORVALD.HCJ";
const std::string tree_path = "SYSTEM\\KORVALD.HCB";
const std::string list_path = "SYSTEM\\KORVALD.HBB";

const char* name_of(journal_state state) {
    return state == journal_state::absent    ? "absent"
           : state == journal_state::present ? "present"
                                             : "unusable";
}

std::string read_all(platform::handle file) {
    std::string bytes;
    char piece[64];
    if (!platform::seek(file, 0)) return "(no seek)";
    for (int32_t got; (got = platform::read(file, piece, sizeof piece)) > 0;) {
        bytes.append(piece, size_t(got));
    }
    return bytes;
}

class DosJournalTest : public testing::Test {
protected:
    void SetUp() override {
        fake_dos::restart_machine();
        fake_dos::reset();
        fake_dos::current().files[tree_path] = std::string(23, 'T');
    }
    void TearDown() override { open_files::close_all(); }
};

enum class kind { none, file, read_only, directory };

struct journal_case {
    const char* name;
    kind what;
    journal_state found;
    const char* read;  // what open_journal reads; null for no handle
    bool created;      // create_journal makes a new, empty journal in its place
    bool deleted;      // delete_journal leaves none
};

void PrintTo(const journal_case& c, std::ostream* out) { *out << c.name; }

const journal_case journal_cases[] = {
    {"no_journal", kind::none, journal_state::absent, nullptr, true, true},
    {"journal", kind::file, journal_state::present, "PENDING", true, true},
    {"read_only_journal", kind::read_only, journal_state::present, "PENDING", true, true},
    {"directory", kind::directory, journal_state::unusable, nullptr, false, false},
};

class DosJournal : public DosJournalTest, public testing::WithParamInterface<journal_case> {
protected:
    void SetUp() override {
        DosJournalTest::SetUp();
        fake_dos::machine& m = fake_dos::current();
        if (GetParam().what == kind::directory) m.directories.insert(journal_path);
        if (GetParam().what == kind::file || GetParam().what == kind::read_only) {
            m.files[journal_path] = "PENDING";
        }
        if (GetParam().what == kind::read_only) m.read_only.insert(journal_path);
        fake_dos::settle_disk();
        ASSERT_GE(platform::open_existing_tree(), 0);
    }
};

TEST_P(DosJournal, FindAndOpenTellWhatIsThere) {
    const journal_case& c = GetParam();
    EXPECT_STREQ(name_of(c.found), name_of(platform::find_journal()));
    platform::handle journal = platform::open_journal();
    if (c.read == nullptr) {
        EXPECT_EQ(platform::no_handle, journal);
        return;
    }
    ASSERT_GE(journal, 0);
    EXPECT_EQ(c.read, read_all(journal));
    // Read-only: the journal is read as it is, never written.
    EXPECT_FALSE(platform::write(journal, "X", 1));
    platform::close(journal);
    EXPECT_EQ(c.read, fake_dos::current().files[journal_path]);
    EXPECT_EQ(c.what == kind::read_only, fake_dos::current().read_only.count(journal_path) == 1);
}

TEST_P(DosJournal, CreationReplacesAFileAndLeavesAnythingElse) {
    const journal_case& c = GetParam();
    platform::handle made = platform::create_journal();
    if (!c.created) {
        EXPECT_EQ(platform::no_handle, made);
        EXPECT_EQ(1u, fake_dos::current().directories.count(journal_path));
        EXPECT_EQ(0u, fake_dos::current().files.count(journal_path));
        return;
    }
    ASSERT_GE(made, 0);
    EXPECT_EQ("", read_all(made));
    ASSERT_TRUE(platform::write(made, "NEW", 3));
    ASSERT_TRUE(platform::sync(made));
    EXPECT_EQ("NEW", fake_dos::current().files[journal_path]);
    EXPECT_EQ(0u, fake_dos::current().read_only.count(journal_path));
}

TEST_P(DosJournal, DeletionRemovesAFileReadOnlyOrNot) {
    const journal_case& c = GetParam();
    EXPECT_EQ(c.deleted, platform::delete_journal());
    EXPECT_TRUE(platform::flush_tree_directory());
    EXPECT_EQ(0u, fake_dos::current().files.count(journal_path));
    EXPECT_EQ(!c.deleted, fake_dos::current().directories.count(journal_path) == 1);
    EXPECT_STREQ(c.deleted ? "absent" : "unusable", name_of(platform::find_journal()));
}

INSTANTIATE_TEST_SUITE_P(Journals, DosJournal, testing::ValuesIn(journal_cases),
                         [](const testing::TestParamInfo<journal_case>& info) {
                             return std::string(info.param.name);
                         });

// DOSBox on a full host disk reports the journal's writes and drops their
// bytes: its sync, and platform::reaches, must find them missing before
// any write it holds is made in the tree.
struct disk_case {
    const char* name;
    int64_t room;  // bytes the disk holds beyond the tree; -1 for no limit
    bool silent;   // a write reports success and loses its bytes
    bool written;  // the writes report success
    bool durable;  // sync and reaches vouch for the bytes
};

void PrintTo(const disk_case& c, std::ostream* out) { *out << c.name; }

class DosJournalBytes : public DosJournalTest, public testing::WithParamInterface<disk_case> {};

TEST_P(DosJournalBytes, AreCheckedOnDiskAfterTheSync) {
    const disk_case& c = GetParam();
    platform::handle made = platform::create_journal();
    ASSERT_GE(made, 0);
    fake_dos::machine& m = fake_dos::current();
    if (c.room >= 0) m.disk_capacity = int64_t(m.files[tree_path].size()) + c.room;
    m.silent_full_disk = c.silent;
    const std::string entries(600, 'J');

    bool written = platform::write(made, entries.data(), uint32_t(entries.size()));

    EXPECT_EQ(c.written, written);
    if (!written) return;
    EXPECT_EQ(c.durable, platform::sync(made));
    EXPECT_EQ(c.durable, platform::reaches(made, uint32_t(entries.size())));
    EXPECT_TRUE(platform::reaches(made, uint32_t(m.files[journal_path].size())))
        << "what is on disk is there";
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DosJournalBytes,
    testing::Values(disk_case{"room_for_all", -1, false, true, true},
                    disk_case{"full_disk", 100, false, false, false},
                    disk_case{"full_disk_losing_writes", 100, true, true, false}),
    [](const testing::TestParamInfo<disk_case>& info) { return std::string(info.param.name); });

// Opened as it is, never created; a station without a tree says so.
TEST_F(DosJournalTest, ExistingTreeIsOpenedOrFoundAbsent) {
    platform::handle tree = platform::open_existing_tree();
    ASSERT_GE(tree, 0);
    EXPECT_EQ(std::string(23, 'T'), read_all(tree));
    platform::close(tree);

    fake_dos::current().files.erase(tree_path);
    EXPECT_EQ(platform::tree_absent, platform::open_existing_tree());
    EXPECT_EQ(0u, fake_dos::current().files.count(tree_path)) << "nothing is created";

    fake_dos::current().directories.insert(tree_path);
    EXPECT_EQ(platform::no_handle, platform::open_existing_tree());
}

TEST_F(DosJournalTest, TreeLengthLimitIsThatOfTheLinks) {
    platform::handle tree = platform::open_existing_tree();
    ASSERT_GE(tree, 0);
    EXPECT_EQ(0x7FFFFFFFu, platform::tree_length_limit(tree));
}

}  // namespace
