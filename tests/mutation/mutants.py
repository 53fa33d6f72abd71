# SPDX-License-Identifier: MIT
"""The faults of the mutation run (run_mutants.py), one row each.

id:          a name for the fault, lower case with underscores
file:        the file it goes into, from the top of the checkout
find:        text that stands exactly once in that file
becomes:     what that text becomes
seen:        what a user would see (a wrong exit code, a lost record...),
             or None when the fault changes nothing a user could see
why_unseen:  with seen None, the argument why
ctest:       optional extra ctest arguments (e.g. ["-R", "^probe\\."]) to
             run only the tests that could see it, for speed
"""


def fault(id, file, find, becomes, seen, why_unseen="", ctest=None):
    return dict(id=id, file=file, find=find, becomes=becomes, seen=seen,
                why_unseen=why_unseen, ctest=ctest or [])


MUTANTS = [
    # ---- drvprobe: the number rule and the signatures ----
    fault("probe_white_space_to_0x0e", "probe/number_rule.cpp",
          "byte <= 0x0D", "byte <= 0x0E",
          "an argument starting with byte 0Eh is read as a number"),
    fault("probe_minus_zero_refused", "probe/number_rule.cpp",
          "number.negative && number.magnitude != 0", "number.negative",
          "-0 as the kind or vector is refused (exit 1 for a driver that is there)"),
    fault("probe_range_off_by_one", "probe/number_rule.cpp",
          "number.magnitude <= highest", "number.magnitude < highest",
          "vector 255 is refused"),
    fault("probe_digits_wrap", "probe/number_rule.cpp",
          "if (number->magnitude < magnitude_ceiling) {", "if (true) {",
          "a number of twenty digits wraps into the range"),
    fault("probe_kind0_reads_pairs_wrong", "probe/signatures.cpp",
          "return carries(handler, text_offsets, text_signature, 4, in_pairs);",
          "return carries(handler, text_offsets, text_signature, 4, one_at_a_time);",
          None, "kind 0 stops after the first differing byte instead of its pair: "
          "the answer is the same; only the order of reads changes, which the "
          "probe's own tests check (they are expected to catch it)"),
    fault("probe_offset_carries_into_segment", "probe/signatures.cpp",
          "place.segment = handler.segment;",
          "place.segment = uint16_t(handler.segment + ((handler.offset + offsets[k]) >> 16));",
          "a handler at offset FFFEh is read across its segment"),
    # ---- the scan of a piece ----
    fault("scan_bbs_takes_hyphen", "converter/scan.cpp",
          "return is_call_char(c) || c == '_';", "return is_call_char(c) || c == '_' || c == '-';",
          "a BBS with a hyphen keeps it"),
    fault("scan_no_white_space_before_at", "converter/scan.cpp",
          "    c = skip_white_space(c);\n    if (*c != '@')", "    if (*c != '@')",
          "KILO @ HUB1 gets an empty BBS"),
    fault("scan_upper_case_z_missed", "converter/scan.cpp",
          "*c >= 'a' && *c <= 'z'", "*c >= 'a' && *c < 'z'",
          "a small z stays small: the call is cut there"),
]
