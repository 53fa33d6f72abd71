// SPDX-License-Identifier: MIT
// Every message the converter prints, in one place (inline: one copy in
// the program, however many files print it).
#pragma once

namespace message {

inline constexpr const char banner[] =
    "VELTRIM v1.00, by ARNSEM\nConvert old HBB to the new HCB format.\n";
inline constexpr const char prompt[] =
    "Do you want to continue?\nPress a Y to continue, any other key to exit.\n";

inline constexpr const char unordering[] = "UNORDERING KORVALD.HBB....";
inline constexpr const char pass_number[] = "  Pass number ";
inline constexpr const char splitting[] = "  Reading and splitting input file.....";
inline constexpr const char reassembling[] = "\n  Reassembing KORVALD.HBB file....";
inline constexpr const char pass_progress[] = "  Line ";
inline constexpr const char converting[] = "\nCONVERTING THE FILE....";
inline constexpr const char convert_progress[] = "\r  Line: ";
inline constexpr const char done[] = "\n\nDone, ";
inline constexpr const char records_written[] = " record written\n\n";

inline constexpr const char station_in_use[] = "KORVALD.HBB file is in use.";
inline constexpr const char list_unreadable[] = "Unable to open KORVALD.HBB file.";
inline constexpr const char list_is_utf16[] = "KORVALD.HBB file is UTF-16 text.";
inline constexpr const char temp_unopenable[] = "Unable to open temporary file.";
inline constexpr const char list_unopenable[] = "Cannot open KORVALD.HBB file.";
inline constexpr const char tree_unopenable[] = "Cannot open KORVALD.HCB file.";
inline constexpr const char tree_in_use[] = "KORVALD.HCB file is in use.";

inline constexpr const char list_read_failed[] = "Cannot read KORVALD.HBB file.";
inline constexpr const char list_write_failed[] = "Cannot write KORVALD.HBB file.";
inline constexpr const char temp_write_failed[] = "Cannot write temporary file.";
inline constexpr const char temp_read_failed[] = "Cannot read temporary file.";
inline constexpr const char tree_write_failed[] = "Cannot write KORVALD.HCB file.";
inline constexpr const char tree_read_failed[] = "Cannot read KORVALD.HCB file.";
inline constexpr const char tree_damaged[] = "KORVALD.HCB file is damaged.";
inline constexpr const char tree_full[] = "KORVALD.HCB file is full.";
inline constexpr const char journal_foreign[] =
    "KORVALD.HCJ file does not belong to KORVALD.HCB file.";
inline constexpr const char journal_write_failed[] = "Cannot write KORVALD.HCJ file.";
inline constexpr const char journal_read_failed[] = "Cannot read KORVALD.HCJ file.";
inline constexpr const char redo_pending[] = "KORVALD.HCR file is pending: run hcbtool first.";

}  // namespace message
