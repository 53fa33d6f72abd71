// SPDX-License-Identifier: MIT
// get over a very large zero-filled (sparse) file: the root links to itself,
// and the descent must see that at its second step, not walk the file's
// length.  No clock is read: ctest's TIMEOUT for this program is the guard.
#include <gtest/gtest.h>

#include <unistd.h>

#include "temp_tree.h"
#include "tree_lookup.h"

namespace {

// 64 GiB: a walk bounded only by the file's record count would take hours.
constexpr off_t sparse_length = off_t(64) << 30;

TEST(SparseFile, ZeroFilledRootLinkingToItselfIsDamageAtOnce) {
    temp_tree file(std::string{});
    if (truncate(file.path(), sparse_length) != 0) GTEST_SKIP() << "no sparse file of 64 GiB here";
    tree_reader reader;
    ASSERT_TRUE(reader.open(file.path()));
    ASSERT_EQ(reader.length(), uint64_t(sparse_length));
    // The root's call is empty, so KILO goes right, to the right link 0.
    lookup_result answer = lookup_call(reader, "KILO");
    EXPECT_EQ(answer.status, lookup_status::damaged);
    EXPECT_EQ(answer.offset, 0u);
}

}  // namespace
