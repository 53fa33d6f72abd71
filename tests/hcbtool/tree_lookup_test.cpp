// SPDX-License-Identifier: MIT
// get's descent: found, not found, and damage that must not make it loop.
#include <gtest/gtest.h>

#include <functional>

#include "hcb_record.h"
#include "temp_tree.h"
#include "tree_lookup.h"

namespace {

struct lookup_case {
    const char* name;
    std::function<std::string()> build;
    const char* call;
    lookup_status expected;
    const char* bbs;  // when found
};

void PrintTo(const lookup_case& c, std::ostream* out) { *out << c.name; }

std::string changed_example(const std::function<void(std::string&)>& change) {
    std::string bytes = sample_tree();
    change(bytes);
    return bytes;
}

const lookup_case lookup_cases[] = {
    {"root", sample_tree, "KILO", lookup_status::found, "HUB1"},
    {"updated_record", sample_tree, "ECHO", lookup_status::found, "HUB3"},
    {"deepest_record", sample_tree, "GOLF", lookup_status::found, "HUB1"},
    {"small_letters_asked", sample_tree, "golf", lookup_status::found, "HUB1"},
    {"missing_below_left", sample_tree, "ALFA", lookup_status::not_found, nullptr},
    {"missing_between", sample_tree, "HOTEL", lookup_status::not_found, nullptr},
    {"longer_key_with_stored_prefix", sample_tree, "KILO1", lookup_status::not_found, nullptr},
    {"empty_file", [] { return std::string(); }, "KILO", lookup_status::not_found, nullptr},
    {"short_file", [] { return std::string(7, 0x4B); }, "KILO", lookup_status::not_found, nullptr},
    {"link_to_end_is_a_free_place",
     [] {
         std::string b = sample_tree();
         b.resize(69);
         return b;
     },
     "GOLF", lookup_status::not_found, nullptr},
    {"link_past_end_is_damage",
     [] { return changed_example([](std::string& b) { set_right(b, 46, 93); }); }, "ZULU",
     lookup_status::damaged, nullptr},
    {"link_into_fragment_is_a_free_place",
     [] {
         std::string b = changed_example([](std::string& b) { set_right(b, 46, 94); });
         append(b, std::string(5, 0x41));
         return b;
     },
     "ZULU", lookup_status::not_found, nullptr},
    {"link_into_last_record_is_a_free_place",
     [] { return changed_example([](std::string& b) { set_right(b, 46, 80); }); }, "ZULU",
     lookup_status::not_found, nullptr},
    {"self_link_of_a_zero_record", [] { return std::string(23 * 1000, 0); }, "KILO",
     lookup_status::damaged, nullptr},
    {"cycle_ends", [] { return changed_example([](std::string& b) { set_right(b, 46, 0); }); },
     "ZULU", lookup_status::damaged, nullptr},
    {"negative_link", [] { return changed_example([](std::string& b) { set_left(b, 23, -7); }); },
     "ALFA", lookup_status::damaged, nullptr},
    {"unterminated_key_on_the_way",
     [] {
         return changed_example(
             [](std::string& b) { set_field(b, 23, tree_layout::call_at, "ECHOXYZ"); });
     },
     "GOLF", lookup_status::damaged, nullptr},
    {"status_set_is_still_found", [] { return changed_example([](std::string& b) { b[46] = 9; }); },
     "TANGO", lookup_status::found, "HUB1"},
};

class LookupTable : public testing::TestWithParam<lookup_case> {};

TEST_P(LookupTable, DescendsAsInsertionDoes) {
    const lookup_case& c = GetParam();
    temp_tree file(c.build());
    tree_reader reader;
    ASSERT_TRUE(reader.open(file.path()));
    lookup_result answer = lookup_call(reader, c.call);
    EXPECT_EQ(answer.status, c.expected);
    if (c.expected == lookup_status::found) EXPECT_STREQ(answer.record.bbs, c.bbs);
}

INSTANTIATE_TEST_SUITE_P(Trees, LookupTable, testing::ValuesIn(lookup_cases),
                         [](const testing::TestParamInfo<lookup_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
