// SPDX-License-Identifier: MIT
// Reading pieces under the text-mode rules, kept text, and writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kept_text.h"
#include "memory_platform.h"
#include "platform.h"
#include "station_names.h"
#include "text_io.h"

namespace {

using memory_platform::current;

std::vector<std::string> pieces_of(const std::string& bytes, read_mode mode, uint32_t max) {
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = bytes;
    platform::handle list = platform::open_list();
    piece_reader reader(list, mode);
    std::vector<std::string> pieces;
    char piece[128];
    for (;;) {
        int32_t length = reader.next(piece, max);
        EXPECT_GE(length, 0);
        if (length <= 0) break;
        pieces.push_back(std::string(piece, size_t(length)));
    }
    return pieces;
}

struct piece_case {
    const char* name;
    std::string bytes;
    read_mode mode;
    uint32_t max;
    std::vector<std::string> pieces;
};

class Pieces : public testing::TestWithParam<piece_case> {};

TEST_P(Pieces, SplitLikeTheListIsRead) {
    const piece_case& c = GetParam();
    EXPECT_EQ(pieces_of(c.bytes, c.mode, c.max), c.pieces);
}

const std::string a98(98, 'A');
const std::string b22(22, 'B');
const std::string c79(79, 'C');

INSTANTIATE_TEST_SUITE_P(
    Rules, Pieces,
    testing::Values(
        piece_case{"crlf_lines", "AB\r\nCD\r\n", read_mode::text, 98, {"AB\n", "CD\n"}},
        piece_case{"lf_lines", "AB\nCD\n", read_mode::text, 98, {"AB\n", "CD\n"}},
        piece_case{"last_line_without_lf", "AB\nCD", read_mode::text, 98, {"AB\n", "CD"}},
        piece_case{"cr_inside_line_dropped", "A\rB\n", read_mode::text, 98, {"AB\n"}},
        piece_case{"cr_alone_joins_lines", "AB\rCD\r", read_mode::text, 98, {"ABCD"}},
        piece_case{"eof_mark_ends_file",
                   "AB\n\x1A"
                   "CD\n",
                   read_mode::text,
                   98,
                   {"AB\n"}},
        piece_case{"eof_mark_mid_line",
                   "AB\x1A"
                   "CD\n",
                   read_mode::text,
                   98,
                   {"AB"}},
        piece_case{"long_line_split", a98 + b22 + "\n", read_mode::text, 98, {a98, b22 + "\n"}},
        piece_case{"line_of_max_then_lf", a98 + "\n", read_mode::text, 98, {a98, "\n"}},
        piece_case{"conversion_piece_79", c79 + "\n", read_mode::text, 79, {c79, "\n"}},
        piece_case{"zero_byte_kept_in_piece",
                   std::string("A\0B\n", 4),
                   read_mode::text,
                   98,
                   {std::string("A\0B\n", 4)}},
        piece_case{"binary_keeps_cr_and_eof_mark",
                   "A\r\n\x1A\n",
                   read_mode::binary,
                   98,
                   {"A\r\n", "\x1A\n"}},
        piece_case{"empty_file", "", read_mode::text, 98, {}}),
    [](const testing::TestParamInfo<piece_case>& info) { return info.param.name; });

TEST(Pieces, ReadErrorIsReportedNotTakenForTheEnd) {
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = "AB\nCD\n";
    platform::handle list = platform::open_list();
    memory_platform::fail_nth(memory_platform::call::read, 1);
    piece_reader reader(list, read_mode::text);
    char piece[100];
    EXPECT_EQ(reader.next(piece, 98), -1);
}

struct kept_case {
    const char* name;
    std::string piece;
    std::string kept;
};

class Kept : public testing::TestWithParam<kept_case> {};

TEST_P(Kept, KeepsTextFromFirstNonBlankToLineEnd) {
    const kept_case& c = GetParam();
    const char* start = nullptr;
    uint32_t length = kept_text(c.piece.c_str(), &start);
    EXPECT_EQ(std::string(start, length), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Kept,
    testing::Values(kept_case{"leading_blanks_go", "  \tKILO @ HUB1\n", "KILO @ HUB1"},
                    kept_case{"trailing_blanks_stay", "KILO  \n", "KILO  "},
                    kept_case{"vt_ff_at_start_go", "\v\fKILO\n", "KILO"},
                    kept_case{"vt_inside_stays", "KI\vLO\f\n", "KI\vLO\f"},
                    kept_case{"blank_line", "   \n", ""}, kept_case{"lf_alone", "\n", ""},
                    kept_case{"cr_ends", "AB\rCD\n", "AB"},
                    kept_case{"high_byte_first_is_kept", "\xC4X\n", "\xC4X"},
                    kept_case{"zero_ends", std::string("AB\0CD\n", 6), "AB"},
                    kept_case{"blank_then_zero", std::string("  \0CD\n", 6), ""}),
    [](const testing::TestParamInfo<kept_case>& info) { return info.param.name; });

class BufferedWriterSizes : public testing::TestWithParam<uint32_t> {};

// Whatever the count, put in pieces that straddle the buffer's end, every
// byte is in the file after the flush: the last, lone byte behind a full
// buffer too.
TEST_P(BufferedWriterSizes, FlushLeavesEveryByteInTheFile) {
    memory_platform::reset();
    current().files[station_names::list].bytes = "";
    platform::handle file = platform::create_new_list();
    buffered_writer writer;
    writer.attach(file);
    std::string bytes;
    for (uint32_t i = 0; i < GetParam(); ++i) bytes += char('a' + i % 23);
    for (size_t at = 0; at < bytes.size(); at += 7) {
        std::string piece = bytes.substr(at, 7);
        ASSERT_TRUE(writer.put(piece.data(), uint32_t(piece.size())));
    }
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(current().files[station_names::new_list].bytes, bytes);
}

INSTANTIATE_TEST_SUITE_P(Counts, BufferedWriterSizes,
                         testing::Values(1, io_buffer_bytes - 1, io_buffer_bytes,
                                         io_buffer_bytes + 1, 2 * io_buffer_bytes + 1),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             uint32_t n = info.param;
                             if (n == 1) return std::string("one_byte");
                             if (n == io_buffer_bytes - 1) return std::string("buffer_less_one");
                             if (n == io_buffer_bytes) return std::string("buffer");
                             if (n == io_buffer_bytes + 1) return std::string("buffer_and_one");
                             return std::string("two_buffers_and_one");
                         });

TEST(BufferedWriter, ReportsAFailedWriteAndKeepsFailing) {
    memory_platform::reset();
    platform::handle bucket = platform::create_temp();
    current().faults.disk_capacity = io_buffer_bytes - 12;
    buffered_writer writer;
    writer.attach(bucket);
    std::string block(io_buffer_bytes - 100, 'x');
    EXPECT_TRUE(writer.put(block.data(), uint32_t(block.size())));
    EXPECT_FALSE(writer.put(block.data(), uint32_t(block.size())));  // a full buffer no longer fits
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.put("x", 1));
}

}  // namespace
