// SPDX-License-Identifier: MIT
// The syntax of a list line as the conversion reads it.
#include <gtest/gtest.h>

#include <string>

#include "scan.h"

namespace {

struct scan_case {
    const char* name;
    const char* piece;
    bool has_call;
    const char* call;
    const char* bbs;
};

class ScanPiece : public testing::TestWithParam<scan_case> {};

TEST_P(ScanPiece, TakesCallsignAndBbs) {
    const scan_case& c = GetParam();
    std::string piece = std::string(c.piece) + "\n";
    upper_case(&piece[0]);
    scanned_entry entry;
    ASSERT_EQ(scan_piece(piece.c_str(), &entry), c.has_call);
    if (!c.has_call) return;
    EXPECT_STREQ(entry.call, c.call);
    EXPECT_STREQ(entry.bbs, c.bbs);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScanPiece,
    testing::Values(scan_case{"plain", "KILO @ HUB1", true, "KILO", "HUB1"},
                    scan_case{"small_letters", "kilo @ hub1", true, "KILO", "HUB1"},
                    scan_case{"no_blanks", "KILO@HUB1", true, "KILO", "HUB1"},
                    scan_case{"blanks_and_tab", "  KILO\t@   HUB_9", true, "KILO", "HUB_9"},
                    scan_case{"vt_ff_act_as_blanks", "\vKILO\f@\vHUB1", true, "KILO", "HUB1"},
                    scan_case{"hierarchical", "KILO @ HUB1.#AREA.LAND", true, "KILO", "HUB1"},
                    scan_case{"long_bbs_cut", "KILO @ LONGHUB", true, "KILO", "LONGHU"},
                    scan_case{"six_and_six", "A1B2C3 @ 4D5E6F", true, "A1B2C3", "4D5E6F"},
                    scan_case{"no_bbs", "KILO", true, "KILO", ""},
                    scan_case{"at_sign_alone", "KILO @", true, "KILO", ""},
                    scan_case{"no_at_sign", "KILO HUB1", true, "KILO", ""},
                    scan_case{"hyphen_suffix", "KILO-5 @ HUB1", true, "KILO", ""},
                    scan_case{"slash_suffix", "KILO/P @ HUB1", true, "KILO", ""},
                    scan_case{"seven_letters", "KILOMAX @ HUB1", true, "KILOMA", ""},
                    scan_case{"dot_before_bbs", "KILO @ .HUB1", true, "KILO", ""},
                    scan_case{"at_sign_first", "@ HUB1", false, "", ""},
                    scan_case{"underscore_first", "_KILO @ HUB1", false, "", ""},
                    scan_case{"hash_first", "#KILO", false, "", ""},
                    scan_case{"hyphen_first", "-KILO", false, "", ""},
                    scan_case{"high_byte_first", "\xC4KILO @ HUB1", false, "", ""},
                    scan_case{"white_space_only", " \t ", false, "", ""},
                    scan_case{"empty", "", false, "", ""},
                    scan_case{"high_byte_ends_call", "KI\xC4LO @ HUB1", true, "KI", ""},
                    scan_case{"umlaut_not_upper_cased", "k\xe4 @ h", true, "K", ""}),
    [](const testing::TestParamInfo<scan_case>& info) { return info.param.name; });

TEST(ScanPiece, ZeroByteEndsThePiece) {
    const char piece[] = "KILO\0@ HUB1\n";
    scanned_entry entry;
    ASSERT_TRUE(scan_piece(piece, &entry));
    EXPECT_STREQ(entry.call, "KILO");
    EXPECT_STREQ(entry.bbs, "");
}

TEST(UpperCase, ChangesOnlySmallLetters) {
    char text[] = "az AZ 09 _@{`\xe4\xff";
    upper_case(text);
    EXPECT_STREQ(text, "AZ AZ 09 _@{`\xe4\xff");
}

}  // namespace
