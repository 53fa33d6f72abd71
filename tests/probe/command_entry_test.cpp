// SPDX-License-Identifier: MIT
// drvprobe_main: the argument checks and the number rule, seen through the
// fake machine's log.  A refused argument must leave the vector unread; an
// accepted one must probe exactly the vector and kind that it names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "drvprobe.h"
#include "fake_machine.h"
#include "sample_handlers.h"

namespace {

struct argument_case {
    const char* name;
    std::vector<std::string> arguments;
    // For accepted arguments: the values they read as.
    bool accepted;
    uint8_t kind;
    uint8_t vector;
};

argument_case refused(const char* name, std::vector<std::string> arguments) {
    return {name, arguments, false, 0, 0};
}

argument_case accepted(const char* name, std::vector<std::string> arguments, uint8_t kind,
                       uint8_t vector) {
    return {name, arguments, true, kind, vector};
}

const std::string twenty_digits_as_kind = "18446744073709551617";    // 2^64 + 1
const std::string twenty_digits_as_vector = "18446744073709551871";  // 2^64 + 255

const argument_case argument_cases[] = {
    refused("no_arguments", {}),
    refused("one_argument", {"0"}),
    refused("three_arguments", {"0", "96", "0"}),
    accepted("plain_kind_0", {"0", "96"}, 0, 96),
    accepted("plain_kind_1", {"1", "47"}, 1, 47),
    accepted("vector_0", {"1", "0"}, 1, 0),
    accepted("vector_255", {"0", "255"}, 0, 255),
    refused("kind_2", {"2", "96"}),
    refused("kind_minus_1", {"-1", "96"}),
    refused("vector_256", {"0", "256"}),
    refused("vector_minus_1", {"0", "-1"}),
    accepted("minus_zero_kind", {"-0", "96"}, 0, 96),
    accepted("minus_zero_vector", {"1", "-0"}, 1, 0),
    accepted("plus_one", {"+1", "+96"}, 1, 96),
    accepted("leading_zeros_007", {"0", "007"}, 0, 7),
    accepted("leading_zeros_000255", {"0", "000255"}, 0, 255),
    accepted("leading_zeros_past_twenty_digits", {"000000000000000000001", "96"}, 1, 96),
    refused("leading_zeros_before_256", {"0", "0000256"}),
    accepted("digit_then_letter_1x", {"1x", "96"}, 1, 96),
    accepted("digits_then_letters_96abc", {"0", "96abc"}, 0, 96),
    accepted("decimal_point_1_9", {"1.9", "96"}, 1, 96),
    accepted("hex_prefix_reads_as_0", {"0", "0x60"}, 0, 0),
    accepted("digit_then_blank", {"1 2", "96"}, 1, 96),
    refused("letter_first_x1", {"x1", "96"}),
    refused("letters_abc", {"0", "abc"}),
    refused("empty_argument", {"", "96"}),
    refused("blanks_only", {"0", "   "}),
    refused("lone_plus", {"+", "96"}),
    refused("lone_minus", {"0", "-"}),
    refused("plus_minus_1", {"+-1", "96"}),
    refused("two_plus_signs", {"0", "++96"}),
    refused("plus_then_blank", {"+ 1", "96"}),
    refused("minus_then_blank", {"- 0", "96"}),
    refused("kind_65536", {"65536", "96"}),
    refused("kind_65537", {"65537", "96"}),
    refused("vector_65536", {"0", "65536"}),
    refused("vector_65791", {"0", "65791"}),
    refused("vector_4294967392", {"0", "4294967392"}),  // 2^32 + 96
    refused("kind_twenty_digits", {twenty_digits_as_kind, "96"}),
    refused("vector_twenty_digits", {"0", twenty_digits_as_vector}),
    refused("negative_twenty_digits", {"0", "-" + twenty_digits_as_vector}),
    accepted("leading_blank", {"0", " 3"}, 0, 3),
    accepted("leading_control_white_space", {"\t\n\v\f\r 1", " \t96"}, 1, 96),
    refused("byte_A0_is_no_white_space", {"\xA0"
                                          "1",
                                          "96"}),
    refused("byte_85_is_no_white_space", {"0",
                                          "\x85"
                                          "96"}),
    // The bytes just outside TAB to CR.
    refused("byte_08_is_no_white_space", {"\x08"
                                          "1",
                                          "96"}),
    refused("byte_0E_is_no_white_space", {"0",
                                          "\x0E"
                                          "96"}),
    refused("leading_blank_then_sign_then_blank", {" - 1", "96"}),
};

// Shows a case by its name in test output.
void PrintTo(const argument_case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<argument_case>& info) { return info.param.name; }

class CommandEntry : public testing::TestWithParam<argument_case> {
protected:
    void SetUp() override { machine().reset(); }

    // Puts a handler of the accepted kind behind the accepted vector, and
    // nothing behind any other vector.
    void install_expected_handler(const argument_case& c) {
        const far_address handler{static_cast<uint16_t>(0x1000 + c.vector), 0x0100};
        machine().vectors[c.vector] = handler;
        machine().place(handler,
                        c.kind == 0 ? text_driver_handler(0x90) : code_driver_handler(0x00, 0x40));
    }

    static std::vector<far_address> expected_peeks(const argument_case& c) {
        const far_address handler = machine().vectors[c.vector];
        std::vector<far_address> peeks;
        const std::vector<uint16_t> offsets =
            c.kind == 0 ? text_signature_offsets() : code_fingerprint_offsets();
        for (uint16_t k : offsets) {
            peeks.push_back(handler_byte(handler, k));
        }
        return peeks;
    }

    static int run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        return drvprobe_main(static_cast<int>(arguments.size()), argv.data());
    }
};

TEST_P(CommandEntry, ReadsTheVectorOnlyForAcceptedArguments) {
    const argument_case& c = GetParam();
    if (c.accepted) {
        install_expected_handler(c);
    }
    const int code = run(c.arguments);
    if (c.accepted) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(machine().vectors_read, std::vector<int>{c.vector});
        EXPECT_EQ(machine().bytes_peeked, expected_peeks(c));
    } else {
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(machine().vectors_read.empty());
        EXPECT_TRUE(machine().bytes_peeked.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandEntry, testing::ValuesIn(argument_cases), case_name);

// Accepted arguments and a handler without the signature: still 1, after
// one vector read.
TEST(CommandEntryOutcome, HandlerWithoutSignatureGives1) {
    machine().reset();
    const char* const argv[] = {"0", "96", nullptr};
    EXPECT_EQ(drvprobe_main(2, argv), 1);
    EXPECT_EQ(machine().vectors_read, std::vector<int>{96});
}

}  // namespace
