// SPDX-License-Identifier: MIT
// record_figure into a figures file of its own: each count goes in under its
// key, a count recorded again replaces the one before, and every other key
// (and a text such as made_by) stays as it was.
#include "figures_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void write_file(const std::string& text) { std::ofstream(KORVALD_FIGURES_FILE) << text; }

std::string file_text() {
    std::stringstream text;
    text << std::ifstream(KORVALD_FIGURES_FILE).rdbuf();
    return text.str();
}

TEST(FiguresFile, RecordKeepsEveryOtherKeyAndReplacesItsOwn) {
    write_file("{\n  \"faults.host.failed.empty.read\": 12,\n  \"made_by\": \"a, b\",\n"
               "  \"power_cut.points.empty\": 186\n}\n");
    record_figure("power_cut.points.empty", 190);
    record_figure("dos_power_cut.points.empty", 253);
    EXPECT_EQ(file_text(), "{\n  \"dos_power_cut.points.empty\": 253,\n"
                           "  \"faults.host.failed.empty.read\": 12,\n"
                           "  \"made_by\": \"a, b\",\n  \"power_cut.points.empty\": 190\n}\n");
}

TEST(FiguresFile, RecordIntoNoFileMakesIt) {
    std::remove(KORVALD_FIGURES_FILE);
    record_figure("power_cut.points", 7);
    // A key that is a prefix of another stays its own.
    record_figure("power_cut.points.empty", 8);
    EXPECT_EQ(file_text(), "{\n  \"power_cut.points\": 7,\n  \"power_cut.points.empty\": 8\n}\n");
}

}  // namespace
