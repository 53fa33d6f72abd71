// SPDX-License-Identifier: MIT
// What the tree reader's open tells apart, by what is under the name: the
// commands print a different message for each (output.cpp).
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_tree.h"
#include "tree_reader.h"

namespace {

enum class under_name { sample_tree, empty_file, directory, fifo, nothing };

struct open_case {
    const char* name;
    under_name what;
    bool opens;
    int error;         // errno given when it does not open
    bool not_regular;  // reported as a FIFO, device or the like
};

const open_case open_cases[] = {
    {"sample_tree", under_name::sample_tree, true, 0, false},
    {"empty_file", under_name::empty_file, true, 0, false},
    {"directory", under_name::directory, false, EISDIR, false},
    {"fifo", under_name::fifo, false, EINVAL, true},
    {"nothing", under_name::nothing, false, ENOENT, false},
};

class ReaderOpen : public testing::TestWithParam<open_case> {};

TEST_P(ReaderOpen, TellsWhatIsUnderTheName) {
    const open_case& c = GetParam();
    const std::string bytes = c.what == under_name::sample_tree ? sample_tree() : std::string();
    temp_tree file(bytes);
    std::string path = file.path();
    if (c.what == under_name::directory) path = file.directory();
    if (c.what == under_name::fifo || c.what == under_name::nothing) unlink(file.path());
    if (c.what == under_name::fifo) ASSERT_EQ(mkfifo(file.path(), 0644), 0);

    tree_reader reader;
    // A FIFO with no writer: the open must refuse it, not wait for one.
    EXPECT_EQ(reader.open(path.c_str()), c.opens);
    EXPECT_EQ(reader.not_regular_file(), c.not_regular);
    if (c.opens) {
        EXPECT_EQ(reader.length(), bytes.size());
    } else {
        EXPECT_EQ(reader.error(), c.error);
    }
    if (c.what == under_name::fifo) unlink(file.path());
}

INSTANTIATE_TEST_SUITE_P(Names, ReaderOpen, testing::ValuesIn(open_cases),
                         [](const testing::TestParamInfo<open_case>& info) {
                             return std::string(info.param.name);
                         });

// A record is read whole where the file holds it, and as a free place where
// the file ends before it does.
TEST(ReaderRead, GivesWholeRecordsThenTheEnd) {
    const std::string bytes = sample_tree();
    ASSERT_GE(bytes.size(), size_t(hcb_record_size));
    temp_tree file(bytes);
    tree_reader reader;
    ASSERT_TRUE(reader.open(file.path()));
    uint8_t raw[hcb_record_size];
    ASSERT_EQ(reader.read(0, raw), read_status::whole);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), hcb_record_size),
              bytes.substr(0, hcb_record_size));
    EXPECT_EQ(reader.read(bytes.size() - 1, raw), read_status::short_read);
    EXPECT_EQ(reader.read(bytes.size(), raw), read_status::short_read);
}

}  // namespace
