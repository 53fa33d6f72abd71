// SPDX-License-Identifier: MIT
// Whatever the bytes, the check and the descent end, and the check accounts
// for every byte of the file exactly once.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <set>

#include "grown_tree.h"
#include "hcb_record.h"
#include "temp_tree.h"
#include "tree_check.h"
#include "tree_lookup.h"

namespace {

class record_counter : public tree_listener {
public:
    void on_record(uint64_t, const hcb_record& record, uint32_t) override {
        ++records;
        keys.push_back(std::string(record.call, strnlen(record.call, hcb_field_size)));
    }
    uint64_t records = 0;
    std::vector<std::string> keys;
};

// Random records whose links mostly point somewhere in or near the file:
// at record starts, into records, back up, past the end.
std::string random_tree(std::mt19937& random) {
    uint32_t length = random() % (40 * hcb_record_size + 23);
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = char(random() % 4 == 0 ? random() : 'A' + random() % 4);
    for (uint32_t at = 0; at + hcb_record_size <= length; at += hcb_record_size) {
        if (random() % 3 != 0) bytes[at + hcb_call_at + 1 + random() % 5] = 0;
        if (random() % 3 != 0) bytes[at + hcb_bbs_at + random() % 6] = 0;
        for (uint32_t link_at : {hcb_left_at, hcb_right_at}) {
            int32_t link;
            switch (random() % 4) {
                case 0:
                    link = hcb_no_link;
                    break;
                case 1:
                    link = int32_t(random() % (length / hcb_record_size + 2)) * 23;
                    break;
                case 2:
                    link = int32_t(random() % (length + 30)) - 3;
                    break;
                default:
                    link = int32_t(random());
                    break;
            }
            put_link(bytes, at + link_at, link);
        }
    }
    return bytes;
}

TEST(RandomBytes, CheckEndsAndAccountsForEveryByte) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = random_tree(random);
        temp_tree file(bytes);
        record_counter seen;
        tree_findings found = check_tree_file(file.path(), &seen);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(found.opened);
        EXPECT_LE(found.reachable_records, bytes.size() / hcb_record_size);
        EXPECT_EQ(seen.records, found.reachable_records);
        uint64_t accounted =
            (found.reachable_records + found.unreachable_records) * 23 + found.fragment_bytes;
        EXPECT_EQ(accounted, bytes.size());

        tree_reader reader;
        ASSERT_TRUE(reader.open(file.path()));
        for (const std::string& key : seen.keys) {
            if (key.size() > 6) continue;
            lookup_result answer = lookup_call(reader, key.c_str());
            EXPECT_NE(answer.status, lookup_status::read_failed);
            if (found.sound()) EXPECT_EQ(answer.status, lookup_status::found) << key;
        }
    }
}

TEST(RandomBytes, GrownTreesAreSoundAndListInKeyOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::set<std::string> distinct;
        uint32_t wanted = 1 + random() % 200;
        while (distinct.size() < wanted) {
            std::string key;
            for (uint32_t i = 0, n = 1 + random() % 6; i < n; ++i) key += char('0' + random() % 43);
            distinct.insert(key);
        }
        std::vector<std::string> keys(distinct.begin(), distinct.end());
        std::shuffle(keys.begin(), keys.end(), random);
        std::vector<grown_entry> entries;
        for (const std::string& key : keys) entries.push_back({0, key, "HUB"});
        temp_tree file(grown_tree(entries));
        record_counter seen;
        tree_findings found = check_tree_file(file.path(), &seen);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(found.sound());
        EXPECT_EQ(found.reachable_records, keys.size());
        EXPECT_EQ(found.unreachable_records, 0u);
        EXPECT_EQ(seen.keys, std::vector<std::string>(distinct.begin(), distinct.end()));

        tree_reader reader;
        ASSERT_TRUE(reader.open(file.path()));
        for (const std::string& key : keys) {
            EXPECT_EQ(lookup_call(reader, key.c_str()).status, lookup_status::found) << key;
        }
    }
}

}  // namespace
