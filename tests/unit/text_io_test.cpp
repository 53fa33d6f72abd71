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

// On a host the readers share one buffer, off the stack.  A reader whose
// unread bytes another reader has overwritten reports a failed read, never
// another file's bytes; one that had used up its bytes reads on unharmed.
TEST(Pieces, ReaderWhoseBytesWereOverwrittenReportsAFailedRead) {
    if (!io_sizes::readers_share_a_buffer) GTEST_SKIP() << "each reader has its own buffer";
    memory_platform::reset();
    std::string first_line = std::string(io_buffer_bytes - 1, 'a') + "\n";
    current().files["KORVALD.HBB"].bytes = first_line + "KILO\n";
    piece_reader whole(platform::open_list(), read_mode::text);
    char piece[100];
    uint32_t taken = 0;
    while (taken < first_line.size()) {
        int32_t length = whole.next(piece, 98);
        ASSERT_GT(length, 0);
        taken += uint32_t(length);
    }
    platform::handle bucket = platform::create_temp();
    ASSERT_TRUE(platform::write(bucket, "ECHO\r\nGOLF\r\n", 12));
    ASSERT_TRUE(platform::seek(bucket, 0));
    piece_reader other(bucket, read_mode::binary);
    EXPECT_EQ(other.next(piece, 98), 6);
    EXPECT_EQ(std::string(piece), "ECHO\r\n");

    // The list's reader had used up its buffer: it reads its next bytes anew.
    EXPECT_EQ(whole.next(piece, 98), 5);
    EXPECT_EQ(std::string(piece), "KILO\n");
    // The bucket's reader still held GOLF, which the list's bytes replaced.
    EXPECT_EQ(other.next(piece, 98), -1);
}

struct mark_case {
    const char* name;
    std::string bytes;
    byte_order_mark mark;
    std::vector<std::string> pieces;  // read after the mark was looked at
};

class ByteOrderMarks : public testing::TestWithParam<mark_case> {};

// Only the file's own first bytes count: a mark behind a CR, or cut short,
// is text; a UTF-16 mark is reported and left in place.
TEST_P(ByteOrderMarks, FirstBytesOfTheFileAlone) {
    const mark_case& c = GetParam();
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = c.bytes;
    piece_reader reader(platform::open_list(), read_mode::text);
    EXPECT_EQ(reader.take_byte_order_mark(), c.mark);
    std::vector<std::string> pieces;
    char piece[100];
    for (int32_t length; (length = reader.next(piece, 98)) > 0;) {
        pieces.push_back(std::string(piece, size_t(length)));
    }
    EXPECT_EQ(pieces, c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ByteOrderMarks,
    testing::Values(
        mark_case{"utf16_little_endian",
                  std::string("\xFF\xFEK\0\n\0", 6),
                  byte_order_mark::utf16,
                  {std::string("\xFF\xFEK\0\n", 5), std::string("\0", 1)}},
        mark_case{"utf16_big_endian", "\xFE\xFF", byte_order_mark::utf16, {"\xFE\xFF"}},
        mark_case{"utf8", "\xEF\xBB\xBFKILO\r\n", byte_order_mark::utf8, {"KILO\n"}},
        mark_case{"utf8_alone", "\xEF\xBB\xBF", byte_order_mark::utf8, {}},
        mark_case{
            "utf8_twice", "\xEF\xBB\xBF\xEF\xBB\xBF\n", byte_order_mark::utf8, {"\xEF\xBB\xBF\n"}},
        mark_case{"utf8_cut_short", "\xEF\xBBK\n", byte_order_mark::none, {"\xEF\xBBK\n"}},
        mark_case{"behind_a_cr", "\r\xFF\xFE\n", byte_order_mark::none, {"\xFF\xFE\n"}},
        mark_case{"one_byte", "\xFF", byte_order_mark::none, {"\xFF"}},
        mark_case{"eof_mark_first", "\x1A\xFF\xFE", byte_order_mark::none, {}},
        mark_case{"empty_file", "", byte_order_mark::none, {}},
        mark_case{"plain_text", "KILO\n", byte_order_mark::none, {"KILO\n"}}),
    [](const testing::TestParamInfo<mark_case>& info) { return info.param.name; });

// The mark passed over shifts every later byte: a file that fills the first
// read exactly, and one a byte longer, still come back whole.
TEST(ByteOrderMarks, Utf8MarkBeforeAFileOfAWholeBuffer) {
    for (uint32_t size : {io_buffer_bytes, io_buffer_bytes + 1}) {
        std::string text;
        while (text.size() + 60 < size - 3) {
            text += std::string(57, char('a' + text.size() % 26)) + "\r\n";
        }
        text += std::string(size - 3 - text.size(), 'z');
        memory_platform::reset();
        current().files["KORVALD.HBB"].bytes = "\xEF\xBB\xBF" + text;
        ASSERT_EQ(current().files["KORVALD.HBB"].bytes.size(), size);
        piece_reader reader(platform::open_list(), read_mode::text);
        ASSERT_EQ(reader.take_byte_order_mark(), byte_order_mark::utf8);
        std::string read;
        char piece[100];
        for (int32_t length; (length = reader.next(piece, 98)) > 0;) {
            read.append(piece, size_t(length));
        }
        std::string expected;
        for (char c : text) {
            if (c != '\r') expected += c;
        }
        EXPECT_EQ(read, expected) << size;
    }
}

// A first read that fails is no mark: the failure comes with the first piece.
TEST(ByteOrderMarks, FailedFirstReadIsReportedByTheFirstPiece) {
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = "\xFF\xFEK\0";
    platform::handle list = platform::open_list();
    memory_platform::fail_nth(memory_platform::call::read, 1);
    piece_reader reader(list, read_mode::text);
    EXPECT_EQ(reader.take_byte_order_mark(), byte_order_mark::none);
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
