// SPDX-License-Identifier: MIT
// probe_vector: which handlers carry each kind's signature, and which bytes
// the test reads to find out, in what order, and where it stops.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "sample_handlers.h"
#include "signatures.h"

namespace {

const uint8_t probed_vector = 0x60;
const far_address usual_entry{0x1234, 0x0100};
// Offsets 3 on of this handler lie at the start of the same segment.
const far_address entry_before_segment_end{0x1234, 0xFFFE};

struct signature_case {
    const char* name;
    far_address entry;
    std::vector<uint8_t> bytes;  // from the handler's entry on
    uint8_t kind;
    bool match;
    std::vector<uint16_t> offsets_read;
    std::vector<uint16_t> unreachable_offsets;
};

const std::vector<uint8_t> text_driver = text_driver_handler(0x90);
const std::vector<uint8_t> code_driver = code_driver_handler(0x00, 0x40);

// A kind-0 handler that begins like a kind-1 handler.
const std::vector<uint8_t> text_driver_with_code_head = {0x53, 0x1E, 0xBB, 'Z',  'Q', 'W',
                                                         'X',  0x84, 0xE4, 0x74, 0x20};

const signature_case signature_cases[] = {
    {"text_with_free_bytes_00",
     usual_entry,
     text_driver_handler(0x00),
     0,
     true,
     text_signature_offsets(),
     {}},
    {"text_with_free_bytes_FF",
     usual_entry,
     text_driver_handler(0xFF),
     0,
     true,
     text_signature_offsets(),
     {}},
    {"text_behind_code_head",
     usual_entry,
     text_driver_with_code_head,
     0,
     true,
     text_signature_offsets(),
     {}},
    {"text_one_byte_early",
     usual_entry,
     {0x90, 0x90, 'Z', 'Q', 'W', 'X', 0x90},
     0,
     false,
     first(text_signature_offsets(), 2),
     {}},
    {"text_one_byte_late",
     usual_entry,
     {0x90, 0x90, 0x90, 0x90, 'Z', 'Q', 'W', 'X'},
     0,
     false,
     first(text_signature_offsets(), 2),
     {}},
    {"text_in_small_letters",
     usual_entry,
     {0x90, 0x90, 0x90, 'z', 'q', 'w', 'x'},
     0,
     false,
     first(text_signature_offsets(), 2),
     {}},
    {"text_second_letter_differs",
     usual_entry,
     with_byte(text_driver, 4, 'q'),
     0,
     false,
     first(text_signature_offsets(), 2),
     {}},
    {"text_third_letter_differs",
     usual_entry,
     with_byte(text_driver, 5, 'w'),
     0,
     false,
     text_signature_offsets(),
     {}},
    {"text_last_letter_differs",
     usual_entry,
     with_byte(text_driver, 6, 'x'),
     0,
     false,
     text_signature_offsets(),
     {}},
    {"code_loading_0000",
     usual_entry,
     code_driver_handler(0x00, 0x00),
     1,
     true,
     code_fingerprint_offsets(),
     {}},
    {"code_loading_FFFF",
     usual_entry,
     code_driver_handler(0xFF, 0xFF),
     1,
     true,
     code_fingerprint_offsets(),
     {}},
    {"code_loading_5A51",
     usual_entry,
     code_driver_handler('Z', 'Q'),
     1,
     true,
     code_fingerprint_offsets(),
     {}},
    {"code_offset_0_differs",
     usual_entry,
     with_byte(code_driver, 0, 0x52),
     1,
     false,
     first(code_fingerprint_offsets(), 1),
     {}},
    {"code_offset_2_differs",
     usual_entry,
     with_byte(code_driver, 2, 0xB8),
     1,
     false,
     first(code_fingerprint_offsets(), 3),
     {}},
    {"code_offset_5_differs",
     usual_entry,
     with_byte(code_driver, 5, 0x8F),
     1,
     false,
     first(code_fingerprint_offsets(), 4),
     {}},
    {"code_jump_of_another_distance",
     usual_entry,
     with_byte(code_driver, 10, 0x21),
     1,
     false,
     code_fingerprint_offsets(),
     {}},
    {"code_handler_probed_as_text",
     usual_entry,
     code_driver_handler('Z', 'Q'),
     0,
     false,
     text_signature_offsets(),
     {}},
    {"text_handler_probed_as_code",
     usual_entry,
     text_driver_with_code_head,
     1,
     false,
     first(code_fingerprint_offsets(), 4),
     {}},
    {"text_wraps_within_segment",
     entry_before_segment_end,
     text_driver,
     0,
     true,
     text_signature_offsets(),
     {}},
    {"code_wraps_within_segment",
     entry_before_segment_end,
     code_driver,
     1,
     true,
     code_fingerprint_offsets(),
     {}},
    {"text_byte_unreachable", usual_entry, text_driver, 0, false, text_signature_offsets(), {5}},
    {"code_byte_unreachable",
     usual_entry,
     code_driver,
     1,
     false,
     first(code_fingerprint_offsets(), 6),
     {7}},
    {"code_unreachable_offsets_3_4_not_read",
     usual_entry,
     code_driver,
     1,
     true,
     code_fingerprint_offsets(),
     {3, 4}},
    {"text_unreachable_free_bytes_not_read",
     usual_entry,
     text_driver,
     0,
     true,
     text_signature_offsets(),
     {0, 1, 2, 7}},
};

// Shows a case by its name in test output.
void PrintTo(const signature_case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<signature_case>& info) {
    return info.param.name;
}

class SignatureTable : public testing::TestWithParam<signature_case> {
protected:
    void SetUp() override {
        const signature_case& c = GetParam();
        machine().reset();
        machine().vectors[probed_vector] = c.entry;
        machine().place(c.entry, c.bytes);
        for (uint16_t k : c.unreachable_offsets) {
            machine().make_unreachable(handler_byte(c.entry, k));
        }
    }
};

TEST_P(SignatureTable, ReadsOnlySignatureBytesInOrder) {
    const signature_case& c = GetParam();
    EXPECT_EQ(probe_vector(c.kind, probed_vector), c.match);
    EXPECT_EQ(machine().vectors_read, std::vector<int>{probed_vector});
    std::vector<far_address> expected;
    for (uint16_t k : c.offsets_read) {
        expected.push_back(handler_byte(c.entry, k));
    }
    EXPECT_EQ(machine().bytes_peeked, expected);
}

INSTANTIATE_TEST_SUITE_P(Handlers, SignatureTable, testing::ValuesIn(signature_cases), case_name);

// The wrapped offsets stay in the handler's segment: offset 3 of a handler
// at 1234:FFFE is 1234:0001, never 2234:0001.
TEST(SignatureWrap, Offset3OfHandlerAtFFFEIs0001OfItsSegment) {
    machine().reset();
    machine().vectors[probed_vector] = entry_before_segment_end;
    machine().place(entry_before_segment_end, text_driver);
    ASSERT_TRUE(probe_vector(0, probed_vector));
    ASSERT_FALSE(machine().bytes_peeked.empty());
    EXPECT_EQ(machine().bytes_peeked.front(), (far_address{0x1234, 0x0001}));
}

}  // namespace
