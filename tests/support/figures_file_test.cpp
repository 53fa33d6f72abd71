// SPDX-License-Identifier: MIT
// check_figure against a figures file of its own: a count as the file has
// it passes, another count or a missing key fails with the key, both values
// and the command that writes it anew, and KORVALD_UPDATE_FIGURES=1 writes
// the counts in, keeping every other key and the made_by text.
#include "figures_file.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const made_by = "\"KORVALD_UPDATE_FIGURES=1 ctest --test-dir BUILD -R reliability\"";

void write_file(const std::string& text) { std::ofstream(KORVALD_FIGURES_FILE) << text; }

std::string file_text() {
    std::stringstream text;
    text << std::ifstream(KORVALD_FIGURES_FILE).rdbuf();
    return text.str();
}

class FiguresFile : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("KORVALD_UPDATE_FIGURES");
        write_file(std::string("{\n  \"faults.host.failed.empty.read\": 12,\n  \"made_by\": ") +
                   made_by + ",\n  \"power_cut.points.empty\": 186\n}\n");
    }
    void TearDown() override { unsetenv("KORVALD_UPDATE_FIGURES"); }
};

TEST_F(FiguresFile, CountsAsTheFileHasThemPass) {
    check_figure("faults.host.failed.empty.read", 12);
    check_figure("power_cut.points.empty", 186);
}

TEST_F(FiguresFile, OtherCountFailsWithKeyBothValuesAndTheCommand) {
    EXPECT_NONFATAL_FAILURE(check_figure("power_cut.points.empty", 187),
                            "power_cut.points.empty: tests/reliability/figures.json says 186, "
                            "this test gives 187");
    EXPECT_NONFATAL_FAILURE(check_figure("power_cut.points.empty", 18),
                            "KORVALD_UPDATE_FIGURES=1 ctest --test-dir BUILD -R "
                            "'FiguresFile.OtherCountFailsWithKeyBothValuesAndTheCommand'");
    // A key that is a prefix of another is not that key.
    EXPECT_NONFATAL_FAILURE(check_figure("power_cut.points", 186), "holds no power_cut.points");
}

TEST_F(FiguresFile, UpdateWritesTheCountsAndKeepsEverythingElse) {
    setenv("KORVALD_UPDATE_FIGURES", "1", 1);
    check_figure("power_cut.points.empty", 190);
    check_figure("dos_power_cut.points.empty", 253);
    unsetenv("KORVALD_UPDATE_FIGURES");
    check_figure("power_cut.points.empty", 190);
    check_figure("dos_power_cut.points.empty", 253);
    check_figure("faults.host.failed.empty.read", 12);
    EXPECT_EQ(file_text(), std::string("{\n  \"dos_power_cut.points.empty\": 253,\n"
                                       "  \"faults.host.failed.empty.read\": 12,\n"
                                       "  \"made_by\": ") +
                               made_by + ",\n  \"power_cut.points.empty\": 190\n}\n");
}

}  // namespace
