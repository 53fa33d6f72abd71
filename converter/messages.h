// SPDX-License-Identifier: MIT
// Every message the converter prints, in one place.
#pragma once

namespace message {

constexpr const char banner[] =
    "VELTRIM v1.00, by ARNSEM\nConvert old HBB to the new HCB format.\n";
constexpr const char prompt[] =
    "Do you want to continue?\nPress a Y to continue, any other key to exit.\n";

constexpr const char unordering[] = "UNORDERING KORVALD.HBB....";
constexpr const char pass_number[] = "  Pass number ";
constexpr const char splitting[] = "  Reading and splitting input file.....";
constexpr const char reassembling[] = "\n  Reassembing KORVALD.HBB file....";
constexpr const char pass_progress[] = "  Line ";
constexpr const char converting[] = "\nCONVERTING THE FILE....";
constexpr const char convert_progress[] = "\r  Line: ";
constexpr const char done[] = "\n\nDone, ";
constexpr const char records_written[] = " record written\n\n";

constexpr const char station_in_use[] = "KORVALD.HBB file is in use.";
constexpr const char list_unreadable[] = "Unable to open KORVALD.HBB file.";
constexpr const char temp_unopenable[] = "Unable to open temporary file.";
constexpr const char list_unopenable[] = "Cannot open KORVALD.HBB file.";
constexpr const char tree_unopenable[] = "Cannot open KORVALD.HCB file.";
constexpr const char tree_in_use[] = "KORVALD.HCB file is in use.";

constexpr const char list_read_failed[] = "Cannot read KORVALD.HBB file.";
constexpr const char list_write_failed[] = "Cannot write KORVALD.HBB file.";
constexpr const char temp_write_failed[] = "Cannot write temporary file.";
constexpr const char temp_read_failed[] = "Cannot read temporary file.";
constexpr const char tree_write_failed[] = "Cannot write KORVALD.HCB file.";
constexpr const char tree_read_failed[] = "Cannot read KORVALD.HCB file.";
constexpr const char tree_damaged[] = "KORVALD.HCB file is damaged.";
constexpr const char tree_full[] = "KORVALD.HCB file is full.";
constexpr const char journal_foreign[] = "KORVALD.HCJ file does not belong to KORVALD.HCB file.";
constexpr const char journal_write_failed[] = "Cannot write KORVALD.HCJ file.";
constexpr const char journal_read_failed[] = "Cannot read KORVALD.HCJ file.";

}  // namespace message
