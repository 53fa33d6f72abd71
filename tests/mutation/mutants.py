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
    # ---- hcbtool: the replacement's write order (tree_replace.cpp) ----
    fault("replace_beside_not_synced", "hcbtool/tree/tree_replace.cpp",
          "} else if (calls.fsync(fd) != 0) {", "} else if (false) {",
          "a power cut after the rename can leave the tree's name on a new file "
          "whose bytes never reached the disk: an empty or torn tree"),
    fault("replace_beside_mode_not_given", "hcbtool/tree/tree_replace.cpp",
          "} else if (calls.fchmod(fd, lock.mode()) != 0) {", "} else if (false) {",
          "the rebuilt tree has mode 0600 in place of the tree's own mode: the "
          "station program of another user can no longer read it"),
    fault("replace_beside_close_ignored", "hcbtool/tree/tree_replace.cpp",
          "if (calls.close(fd) != 0 && outcome.status == replace_status::done) {",
          "if (calls.close(fd) != 0 && false) {",
          None, "the close comes after a sync that succeeded: every byte is on the "
          "disk and any write error was reported by the sync, so a failing close "
          "has nothing left to lose; the rebuild then completes (exit 0, the new "
          "tree, nothing beside it) where the code gives up (exit 6, the old "
          "tree): both trees whole and both reports true, as the replacement's "
          "fault table allows for a failed last close"),
    fault("replace_rename_failure_leaves_beside", "hcbtool/tree/tree_replace.cpp",
          "outcome = replace_failure(replace_status::failed, \"rename the new file over\");\n"
          "        calls.unlink(beside.c_str());",
          "outcome = replace_failure(replace_status::failed, \"rename the new file over\");",
          "a failed rename leaves KORVALD.HCB.rebuild beside the tree, a copy of it "
          "the size of the tree"),
    fault("replace_rename_failure_ignored", "hcbtool/tree/tree_replace.cpp",
          "    lock.before_rename();\n"
          "    if (calls.rename(beside.c_str(), real.c_str()) != 0) {",
          "    lock.before_rename();\n"
          "    if (calls.rename(beside.c_str(), real.c_str()) != 0 && false) {",
          "a failed rename is reported as done: 'rebuilt', exit 0, while the tree "
          "is the old one and the new file lies beside it"),
    fault("replace_rename_sync_failure_ignored", "hcbtool/tree/tree_replace.cpp",
          "        return replace_failure(replace_status::not_synced, \"sync the directory of\");\n"
          "    }\n"
          "    return outcome;\n"
          "}",
          "    }\n"
          "    return outcome;\n"
          "}",
          "a failed sync of the directory after the rename is reported as a clean "
          "rebuild (exit 0) where a power cut can still bring the old tree back"),
    fault("replace_redo_name_not_synced", "hcbtool/tree/tree_replace.cpp",
          "    if (sync_directory(lock.directory(), calls) != 0) {\n"
          "        outcome = replace_failure(replace_status::failed, \"sync the directory of\");",
          "    if (false) {\n"
          "        outcome = replace_failure(replace_status::failed, \"sync the directory of\");",
          "a power cut during the copy in place can lose the redo's name while the "
          "tree is half copied: a tree of old and new sectors that nothing completes"),
    fault("replace_no_stop_before_the_copy", "hcbtool/tree/tree_replace.cpp",
          "    if (stop_requested()) return stopped_after(redo_path, lock, true, calls);\n", "",
          "a stop asked while the redo is written is taken only after the copy: "
          "the tree is rebuilt although the operator stopped it before it changed"),
    fault("replace_image_not_synced", "hcbtool/tree/tree_replace.cpp",
          "if (outcome.status == replace_status::done && calls.sync_tree(lock.writer()) != 0) {",
          "if (false) {",
          "a power cut after the redo's removal can leave old sectors in a tree "
          "that was reported rebuilt in place"),
    fault("replace_length_not_cut", "hcbtool/tree/tree_replace.cpp",
          "redo.new_length < redo.old_length &&", "redo.new_length < redo.new_length &&",
          "a tree rebuilt shorter in place keeps the old tree's last bytes behind "
          "the new records: unreachable records and a fragment"),
    fault("replace_cut_not_synced", "hcbtool/tree/tree_replace.cpp",
          "(calls.truncate_tree(lock.writer(), redo.new_length) != 0 ||\n"
          "         calls.sync_tree(lock.writer()) != 0)",
          "(calls.truncate_tree(lock.writer(), redo.new_length) != 0)",
          "a power cut after the redo's removal can give back the old length: "
          "the old tree's last bytes behind the new records"),
    fault("replace_short_copy_skips", "hcbtool/tree/tree_replace.cpp",
          "if (n > 0) at += size_t(n);", "if (n > 0) at += count;",
          "a copy into the tree that the disk takes in short writes skips bytes: "
          "the tree holds old bytes among the new records"),
    fault("replace_copy_failure_said_unchanged", "hcbtool/tree/tree_replace.cpp",
          "outcome.status = replace_status::copy_pending;",
          "outcome.status = replace_status::failed;",
          "a copy broken off part way says 'nothing changed' and exits 6, while the "
          "tree is half copied and the redo waits beside it"),
    fault("replace_redo_removal_ignored", "hcbtool/tree/tree_replace.cpp",
          "if (calls.unlink(redo_path.c_str()) != 0) {",
          "if (calls.unlink(redo_path.c_str()) != 0 && false) {",
          "a redo that cannot be removed is reported as a clean rebuild (exit 0): "
          "it stays beside the tree, and once veltrim has written the tree every "
          "hcbtool command refuses it"),
    fault("replace_redo_removal_sync_failure_ignored", "hcbtool/tree/tree_replace.cpp",
          "        return replace_failure(replace_status::not_synced, \"sync the directory of\");\n"
          "    }\n"
          "    return replace_outcome();",
          "    }\n"
          "    return replace_outcome();",
          "a failed sync of the redo's removal is reported as a clean rebuild: a "
          "power cut brings the redo back, and once veltrim has written the tree "
          "every hcbtool command refuses it"),
    fault("replace_leftover_kept", "hcbtool/commands/cmd_rebuild.cpp",
          "replace_outcome outcome = remove_leftover(lock, calls);",
          "replace_outcome outcome;",
          "after a stopped or cut rebuild the beside-file stays, and every later "
          "rebuild fails to create it: 'cannot create ... File exists'"),
    # ---- hcbtool: the redo ----
    fault("redo_other_length_taken", "hcbtool/tree/tree_redo.cpp",
          "    if (length != redo.old_length) return redo_fit::foreign;\n", "",
          "a redo beside a tree that veltrim has since made longer is written into "
          "it: veltrim's new records are lost"),
    fault("redo_any_changed_sector_is_the_front", "hcbtool/tree/tree_redo.cpp",
          "bool front = in_image && all_new_before && !past_the_front && sector[0] == image[0];",
          "bool front = in_image && !past_the_front;",
          "a redo beside a tree that veltrim has since written into (one sector "
          "changed) is completed over it: veltrim's writes are lost"),
    fault("redo_image_past_the_old_end", "hcbtool/tree/tree_redo.cpp",
          "    if (image_length > old_length) image_length = old_length;\n", "",
          "a rebuild in place of a tree whose length is not a whole number of "
          "512-byte sectors fails: 'cannot read', exit 6"),
    fault("redo_checksum_not_checked", "hcbtool/tree/tree_redo.cpp",
          "    if (crc32_of(bytes.data(), body) != uint32_t(get_le(bytes.data() + body, 4))) return false;\n",
          "",
          "a damaged redo (a byte changed) is written into the tree: a corrupt tree"),
    fault("redo_sectors_compared_short", "hcbtool/tree/tree_redo.cpp",
          "bool in_image = at + size <= redo.image.size();",
          "bool in_image = at + size < redo.image.size();",
          "a redo whose copy ended in the image's last sector is taken as foreign: "
          "the next command refuses the tree (exit 4) instead of completing it"),
    # ---- hcbtool: the check ----
    fault("check_trailing_fragment_taken_for_one_behind", "hcbtool/tree/tree_check.cpp",
          "if (to == findings.file_length) {", "if (to == findings.file_length + 1) {",
          "a harmless fragment at the end of the file is reported as records off "
          "the 23-byte steps, and a link into it as damage"),
    fault("check_link_into_fragment_start_is_damage", "hcbtool/tree/tree_check.cpp",
          "if (target < fragment_from) {", "if (target <= fragment_from) {",
          "a link to the start of a trailing fragment (an insertion broken off) is "
          "called damage: check exits 1, rebuild refuses"),
    fault("check_second_free_link_missed", "hcbtool/tree/tree_check.cpp",
          "} else if (!findings.free_link.found) {", "} else if (true) {",
          "a tree with two links to the end of the file is called sound; veltrim's "
          "next record would hang under two parents"),
    fault("check_gaps_one_byte_short", "hcbtool/tree/tree_check.cpp",
          "covered_to = start + hcb_record_size;", "covered_to = start + hcb_record_size - 1;",
          "a sound tree is reported with fragments of one byte between its records"),
    fault("check_lost_records_not_judged", "hcbtool/tree/tree_check.cpp",
          "if (!findings.read_failed) judge_unreached(reader, reached, extras.keys, options, findings);",
          "",
          "unreachable records whose key no search finds are not reported: check "
          "says sound, rebuild drops them without --drop-unreachable"),
    fault("check_order_bound_loosest", "hcbtool/tree/tree_walk.cpp",
          "return order * wanted_sign > 0 ? candidate : bound;",
          "return order * wanted_sign < 0 ? candidate : bound;",
          "a key out of order against a grandparent is missed: a tree that no "
          "search reads right is called sound"),
    fault("check_seventh_byte_not_looked_at", "hcbtool/tree/tree_walk.cpp",
          "for (; i < hcb_field_size; ++i) {", "for (; i < hcb_field_size - 1; ++i) {",
          "a non-zero seventh byte behind a field's zero is not noted by check"),
    fault("check_fill_noted_for_any_status", "hcbtool/tree/tree_walk.cpp",
          "    if (record.status != 0) return;\n", "",
          "check notes bytes behind the zero of records the station program made "
          "(status not 0), whose bytes the format leaves as they are"),
    fault("check_record_file_taken_empty", "hcbtool/tree/tree_walk.cpp",
          "if (reader.length() < hcb_record_size) return;  // an empty tree",
          "if (reader.length() <= hcb_record_size) return;  // an empty tree",
          "a tree of exactly one record is read as empty: list prints nothing, "
          "check reports an unreachable record"),
    fault("check_cycle_and_second_link_swapped", "hcbtool/tree/tree_walk.cpp",
          "if (reached.on_path(other)) {", "if (!reached.on_path(other)) {",
          "a cycle is reported as a second link and a second link as a cycle"),
    fault("check_depth_off_by_one", "hcbtool/tree/tree_walk.cpp",
          "listener->on_record(path[top].offset, path[top].record, uint32_t(top + 1));",
          "listener->on_record(path[top].offset, path[top].record, uint32_t(top + 2));",
          "stats and rebuild report every depth one too large"),
    fault("check_overlap_with_slot_before_misjudged", "hcbtool/tree/record_map.cpp",
          "if (slot > 0 && start_in_slot(slot - 1, &start) && start > within) {",
          "if (slot > 0 && start_in_slot(slot - 1, &start) && start >= within) {",
          "two records 23 bytes apart off the steps (behind a fragment) are "
          "reported as one link into the other"),
    fault("check_unreached_stops_at_first_empty", "hcbtool/tree/unreached_records.cpp",
          "if (seen != window::keyed && !whole) break;", "if (seen != window::keyed) break;",
          "a lost record behind an unreachable record without a key is not "
          "reported: check says sound"),
    # ---- hcbtool: salvage ----
    fault("salvage_link_to_the_end_distrusted", "hcbtool/tree/tree_salvage.cpp",
          "    if (uint32_t(link) == places.length) return true;\n", "",
          "salvage drops a sound unreached record whose link leads to the file's "
          "end (an insertion broken off under it)"),
    fault("salvage_earlier_copy_wins", "hcbtool/tree/tree_salvage.cpp",
          "for (size_t i = found.size(); i-- > 0 && !gathered.read_failed;) {",
          "for (size_t i = 0; i < found.size() && !gathered.read_failed; ++i) {",
          "of two unreached copies of a key, salvage keeps the older one: the "
          "call gets its old BBS back"),
    fault("salvage_fragment_windows_dropped_as_records", "hcbtool/tree/tree_salvage.cpp",
          "if (seen == window::unsound && whole) dropped(reason.event, from, reason.field);",
          "if (seen == window::unsound) dropped(reason.event, from, reason.field);",
          "salvage counts bytes of a fragment's stretch as dropped records: the "
          "report's figures are wrong"),
    fault("salvage_depth_sum_short", "hcbtool/tree/tree_salvage.cpp",
          "                gathered.depth_sum += depth;\n", "",
          "rebuild --salvage prints an average depth before of 0.00"),
    fault("salvage_short_file_reports_drops", "hcbtool/commands/gathering.cpp",
          "return length >= hcb_record_size && gathered.dropped_bytes != 0;",
          "return gathered.dropped_bytes != 0;",
          "salvaging a file shorter than a record (an empty tree) exits 5, 'dropped'"),
    fault("salvage_no_tree_bound_changed", "hcbtool/commands/cmd_rebuild.cpp",
          "g.records.size() * hcb_record_size * 2 < length",
          "g.records.size() * hcb_record_size * 3 < length",
          "a salvage that keeps records covering only a third to a half of the file "
          "is done without --force: most of the file is thrown away"),
    fault("salvage_force_ignored", "hcbtool/commands/cmd_rebuild.cpp",
          "if (!options.force && looks_like_no_tree(plan.gathered, reader.length())) {",
          "if (looks_like_no_tree(plan.gathered, reader.length())) {",
          "rebuild --salvage --force still refuses a file that looks like no tree"),
    # ---- hcbtool: rebuild, its plan and its report ----
    fault("rebuild_depth_after_too_small", "hcbtool/tree/balanced_tree.cpp",
          "while ((uint64_t(1) << depth) - 1 < records) ++depth;",
          "while ((uint64_t(1) << depth) < records) ++depth;",
          "rebuild prints a maximum depth after one too small for 1, 2, 4, 8... records"),
    fault("rebuild_links_to_the_end", "hcbtool/tree/balanced_tree.cpp",
          "return index < records ? int32_t(index * hcb_record_size) : hcb_no_link;",
          "return index <= records ? int32_t(index * hcb_record_size) : hcb_no_link;",
          "the rebuilt tree holds a link to the end of the file, which veltrim "
          "takes for an insertion broken off"),
    fault("rebuild_average_after_wrong", "hcbtool/tree/balanced_tree.cpp",
          "sum += on_level * depth;", "sum += on_level * (depth - 1);",
          "rebuild prints an average depth after one too small"),
    fault("rebuild_hard_link_renamed_over", "hcbtool/commands/cmd_rebuild.cpp",
          "plan.in_place = options.in_place || plan.reason != in_place_reason::none;",
          "plan.in_place = options.in_place;",
          "a tree with other names is renamed over: the other names keep the old tree"),
    fault("rebuild_report_unflushed_before_replace", "hcbtool/commands/cmd_rebuild.cpp",
          "    if (!flushed(out)) {\n"
          "        fprintf(err, \"hcbtool: standard output: %s; nothing changed\\n\", strerror(errno));\n"
          "        return exit_io;\n"
          "    }\n", "",
          "a rebuild whose report cannot be written replaces the tree all the same "
          "(exit 3) where it should leave it as it was (exit 6)"),
    fault("rebuild_drop_unreachable_exits_0", "hcbtool/commands/cmd_rebuild.cpp",
          "    } else if (findings.lost_records != 0) {\n"
          "        plan.code_when_done = exit_dropped;",
          "    } else if (findings.lost_records != 0) {\n"
          "        plan.code_when_done = exit_good;",
          "rebuild --drop-unreachable that dropped lost records exits 0, not 5"),
    fault("rebuild_read_only_tree_renamed_over", "hcbtool/commands/cmd_rebuild.cpp",
          "if (!may_write(lock.real_path().c_str()) || (plan.in_place && !may_copy_in)) {",
          "if (plan.in_place && !may_copy_in) {",
          "a read-only tree in a writable directory is rebuilt (renamed over)"),
    fault("rebuild_not_synced_exit_io", "hcbtool/commands/cmd_rebuild.cpp",
          "                    what.c_str(), why);\n            return exit_unsettled;\n        case replace_status::copy_pending:",
          "                    what.c_str(), why);\n            return exit_io;\n        case replace_status::copy_pending:",
          "a rebuild whose last sync failed exits 6 ('nothing changed') while the "
          "tree was replaced"),
    fault("rebuild_dry_run_over_a_pending_redo", "hcbtool/commands/cmd_rebuild.cpp",
          "    if (redo.state == beside_state::regular) {\n"
          "        fprintf(err,\n"
          "                \"hcbtool: %s: %s beside it holds a rebuild in place that was broken off: \"",
          "    if (false) {\n"
          "        fprintf(err,\n"
          "                \"hcbtool: %s: %s beside it holds a rebuild in place that was broken off: \"",
          "a dry run over a tree whose copy in place broke off reports on the "
          "half-copied tree instead of refusing"),
    fault("rebuild_pending_journal_ignored", "hcbtool/tree/journal_verdict.cpp",
          "verdict.meaning = journal_meaning::pending;", "verdict.meaning = journal_meaning::none;",
          "a rebuild goes ahead over a journal veltrim has not completed: its next "
          "run writes the journal's records into the rebuilt tree"),
    fault("rebuild_journal_beside_the_link_missed", "platform/posix/hcbtool/tree_beside.cpp",
          "!beside_names::same_name(named.name, station_names::tree)) {",
          "true) {",
          "a station whose KORVALD.HCB is a symlink: the journal in SYSTEM is not "
          "seen, and a rebuild goes ahead over it"),
    # ---- hcbtool: the lock, the turns, exit codes ----
    fault("lock_file_renamed_over_not_found", "platform/posix/hcbtool/replace_calls.cpp",
          "        if (stat(real.c_str(), &named) != 0 || !same_file(held, named)) continue;\n", "",
          "a file renamed over the path between the open and the lock is not the "
          "one rebuilt: the older tree is rebuilt over the newer"),
    fault("lock_directory_not_taken", "platform/posix/hcbtool/replace_calls.cpp",
          "if (calls.flock(directory_file, how) != 0 && errno == EWOULDBLOCK) {",
          "if (false) {",
          "a rebuild runs while veltrim holds the station"),
    fault("lock_file_not_taken", "platform/posix/hcbtool/replace_calls.cpp",
          "if (calls.flock(held_file, how) != 0 && errno == EWOULDBLOCK) {",
          "if (false) {",
          "a rebuild through another path runs while veltrim writes the tree"),
    fault("lock_other_owner_renamed_over", "platform/posix/hcbtool/replace_calls.cpp",
          "    if (file.st_uid != geteuid()) return in_place_reason::other_owner;\n", "",
          "a tree of another user is renamed over rather than copied into: root's "
          "rebuild makes a new file, an unprivileged one fails"),
    fault("lock_directory_never_synced", "platform/posix/hcbtool/replace_calls.cpp",
          "return calls.fsync(directory) != 0 && errno != EINVAL ? -1 : 0;",
          "return 0;",
          "a power cut after a rebuild can bring the old tree, or a removed redo, back"),
    fault("readers_keep_the_lock", "hcbtool/commands/reading.cpp",
          "if (reading.reader.load_whole()) reading.turn->release();",
          "reading.reader.load_whole();",
          "a veltrim run started while list or export writes to a slow pipe is "
          "refused as in use"),
    fault("readers_do_not_complete_a_redo", "hcbtool/commands/reading.cpp",
          "int code = settle ? settle_pending_redo(file, reading.calls, err) : exit_good;",
          "int code = exit_good;",
          "list, get and check read a half-copied tree instead of completing its redo"),
    fault("readers_in_use_exit_io", "hcbtool/commands/reading.cpp",
          "if (locked.status == replace_status::in_use || locked.status == replace_status::not_regular) {",
          "if (locked.status == replace_status::not_regular) {",
          "a reading command while a rebuild holds the tree exits 6 (I/O failure) "
          "instead of 7 (in use: try again)"),
    fault("in_use_exit_code", "hcbtool/commands/reading.cpp",
          "            return exit_in_use;", "            return exit_io;",
          "a rebuild while veltrim runs exits 6 instead of 7"),
    fault("check_damaged_exits_0", "hcbtool/commands/cmd_check.cpp",
          "    tree_findings findings = check_tree(reading.reader, nullptr, checking);\n"
          "    print_check_report(findings, file, out);\n"
          "    if (findings.read_failed) return walk_exit_code(findings, reading.reader, file, err);\n"
          "    return findings.sound() ? exit_good : exit_problems;",
          "    tree_findings findings = check_tree(reading.reader, nullptr, checking);\n"
          "    print_check_report(findings, file, out);\n"
          "    if (findings.read_failed) return walk_exit_code(findings, reading.reader, file, err);\n"
          "    return exit_good;",
          "check of a damaged tree exits 0"),
    fault("export_seventh_byte_not_named", "hcbtool/commands/cmd_export.cpp",
          "for (uint32_t i = end; i < hcb_field_size; ++i) {",
          "for (uint32_t i = end; i < hcb_field_size - 1; ++i) {",
          "export does not name a non-zero seventh byte behind a field's zero"),
    fault("export_status_not_named", "hcbtool/commands/cmd_export.cpp",
          "if (record.status() != 0) {", "if (false) {",
          "export does not say that a record's status is not in the list"),
    fault("export_salvage_exits_0", "hcbtool/commands/cmd_export.cpp",
          "return salvage && salvage_drops(gathered, reader.length()) ? exit_dropped : exit_good;",
          "return exit_good;",
          "export --salvage that dropped records exits 0, not 5"),
    fault("command_line_seven_letter_call", "hcbtool/commands/command_line.cpp",
          "if (length == 0 || length >= hcb_field_size) {",
          "if (length == 0 || length > hcb_field_size) {",
          "get with a call of seven characters is looked up (exit 1) instead of "
          "refused as a usage error (exit 2)"),
    fault("command_line_drop_and_salvage_together", "hcbtool/commands/command_line.cpp",
          "if (line.rebuild.drop_unreachable && line.salvage) {", "if (false) {",
          "rebuild --salvage --drop-unreachable is taken instead of refused"),
    fault("output_unsettled_rechecked", "hcbtool/commands/run_command.cpp",
          "    if (code == exit_unsettled) return code;  // said so already\n", "",
          "a rebuild that replaced the tree but could not write 'rebuilt' exits 6 "
          "('nothing changed') instead of 3"),
    fault("stop_after_the_copy_still_kills", "platform/posix/hcbtool/stops.cpp",
          "if (!honoured || asked == 0) return code;", "if (asked == 0) return code;",
          "a rebuild stopped after its copy began completes and then dies by the "
          "signal: the caller sees a killed process, not exit 0"),
    fault("stats_histogram_last_depth_missing", "hcbtool/tree/tree_stats.cpp",
          "for (uint32_t first = 1; first <= depths; first += width) {",
          "for (uint32_t first = 1; first < depths; first += width) {",
          "stats leaves the deepest level out of its histogram"),
    fault("reader_last_record_unreadable", "hcbtool/tree/tree_reader.cpp",
          "if (offset > file_length || file_length - offset < count) return read_status::short_read;",
          "if (offset > file_length || file_length - offset <= count) return read_status::short_read;",
          "the file's last record cannot be read: every command fails on it"),
    fault("lookup_free_place_is_damage", "hcbtool/tree/tree_lookup.cpp",
          "        case hcb_met::free_place:\n        case hcb_met::no_link:\n            return lookup_status::not_found;",
          "        case hcb_met::no_link:\n            return lookup_status::not_found;\n        case hcb_met::free_place:",
          "get of a call that a link to the end would hold says the descent met "
          "damage, instead of not found"),
    # ---- the passes ----
    fault("unorder_eleven_buckets", "converter/unorder.cpp",
          "constexpr uint32_t bucket_count = 12;", "constexpr uint32_t bucket_count = 11;",
          "the list comes out in another order: a byte of the tree differs"),
    fault("unorder_dropped_piece_advances", "converter/unorder.cpp",
          "        if (kept == 0) continue;\n        buffered_writer& writer",
          "        buffered_writer& writer",
          "blank lines advance the bucket: the list comes out in another order"),
    fault("unorder_bucket_flush_ignored", "converter/unorder.cpp",
          "if (!bucket_writers[i].flush()) fail(message::temp_write_failed);",
          "bucket_writers[i].flush();",
          "a bucket's last write failing on a full disk goes unreported: the list "
          "is replaced without those lines and they are lost"),
    fault("unorder_list_flush_ignored", "converter/unorder.cpp",
          "if (!list_writer.flush()) fail(message::list_write_failed);",
          "list_writer.flush();",
          "the new list's last write failing on a full disk goes unreported: the "
          "list is replaced without its last lines"),
    fault("unorder_read_only_list_rewritten", "converter/unorder.cpp",
          "    if (!platform::list_is_writable()) fail(message::list_unopenable);\n", "",
          "a read-only list is rewritten (a rename over it), where the run must "
          "stop with 'Cannot open KORVALD.HBB file.'"),
    fault("unorder_lost_writes_read_as_failed_read", "converter/unorder.cpp",
          "        if (length == platform::lost_writes) fail(message::temp_write_failed);\n", "",
          "on DOS, bytes a full disk dropped from a bucket are reported as a failed "
          "read of it, with the wrong message"),
    fault("unorder_every_pass_takes_the_mark", "converter/unorder.cpp",
          "split_list(list, pass == 1);", "split_list(list, true);",
          "a first line that begins with a byte-order mark's bytes behind the one "
          "pass 1 dropped loses them in pass 2, or is refused as UTF-16 there"),
    fault("unorder_split_count_from_0", "converter/unorder.cpp",
          "    uint32_t bucket = 0;\n    uint32_t progress = 1;",
          "    uint32_t bucket = 0;\n    uint32_t progress = 0;",
          "the splitting phase's progress counts from 0"),
    fault("unorder_reassembly_count_from_0", "converter/unorder.cpp",
          "    list_writer.attach(new_list);\n    uint32_t progress = 1;",
          "    list_writer.attach(new_list);\n    uint32_t progress = 0;",
          "the reassembly's progress counts from 0"),
    fault("unorder_list_closed_after_reassembly", "converter/unorder.cpp",
          "    platform::close(list);\n    reassemble_list();",
          "    reassemble_list();\n    platform::close(list);",
          "the list is still open while it is replaced: on Windows the rename over "
          "it fails and every run stops"),
    fault("text_binary_reads_drop_cr", "converter/text_io.cpp",
          "if (text && byte == '\\r') continue;", "if (byte == '\\r') continue;",
          "a kept text of 97 characters counts once in the reassembly's progress "
          "instead of twice"),
    fault("text_binary_reads_stop_at_1a", "converter/text_io.cpp",
          "if (text && byte == end_of_file_mark) {", "if (byte == end_of_file_mark) {",
          None, "only buckets are read in binary, and they hold only kept texts "
          "read from the list in text mode, which never hold 0x1A"),
    fault("text_piece_one_longer", "converter/text_io.cpp",
          "    while (length < max) {", "    while (length <= max) {",
          "pieces of 99 and 80 characters: long lines split elsewhere"),
    fault("text_reads_on_after_the_mark", "converter/text_io.cpp",
          "            at_end_ = true;\n            used_ = filled_;\n            break;",
          "            at_end_ = true;\n            break;",
          "bytes after a 0x1A in the same buffer are read as the list"),
    fault("text_read_error_taken_for_the_end", "converter/text_io.cpp",
          "        if (got < 0) failure_ = got;\n", "",
          "a failed read of the list is taken for its end: the list is replaced "
          "without its rest, lost"),
    fault("text_big_endian_utf16_missed", "converter/text_io.cpp",
          "first >= 0xFE && start[1] == (first ^ 1)", "first > 0xFE && start[1] == (first ^ 1)",
          "a list in big-endian UTF-16 (FE FF) is converted into garbage records "
          "instead of refused"),
    fault("text_utf8_mark_half_taken", "converter/text_io.cpp",
          "        used_ = 3;", "        used_ = 2;",
          "a list with a UTF-8 byte-order mark keeps its last byte at the start of "
          "the first line: its first call is lost"),
    fault("text_shared_buffer_check_dropped", "converter/text_io.cpp",
          "if (io_sizes::readers_share_a_buffer && used_ < filled_ && shared_holder != this) {",
          "if (false) {",
          None, "the converter reads one file at a time, so no reader finds its "
          "buffer taken by another; the check guards against a misuse that no "
          "run makes"),
    fault("console_lf_without_cr", "converter/console.cpp",
          "        if (*c == '\\n') put('\\r');\n", "",
          "console lines end in LF alone"),
    fault("console_count_carries_wrong", "converter/console.cpp",
          "    if (!next || at == 0) {", "    if (!next) {",
          "a progress count that goes from 9 to 10 (99 to 100...) shows wrong digits"),
    fault("console_cr_leaves_line_open", "converter/console.cpp",
          "    line_open = c != '\\r' && c != '\\n';", "    line_open = c != '\\n';",
          "a failure after a progress text gets an extra empty line"),
    fault("scan_call_of_seven", "converter/scan.cpp",
          "while (length < scan_field_max && allowed(c[length])) {",
          "while (length <= scan_field_max && allowed(c[length])) {",
          "a call of seven characters is kept whole: a record without its zero"),
    fault("scan_empty_call_kept", "converter/scan.cpp",
          "    if (entry->call[0] == 0) return false;\n", "",
          "a line with no call is inserted as a record with an empty call"),
    # ---- the run's files ----
    fault("recovery_old_list_preferred", "converter/files/list_recovery.cpp",
          "if (!platform::find_station_file(new_list) || !platform::rename_file(new_list, list)) {",
          "if (true) {",
          "a replacement stopped after its new list was complete puts the previous "
          "list back: the run starts again from an older order, a byte of the tree differs"),
    fault("recovery_directory_not_flushed", "converter/files/list_recovery.cpp",
          "        platform::flush_directory();\n", "",
          "a power cut in a recovery on DOS can leave only KORVALD.HBN, which no run "
          "picks up: the list is gone"),
    fault("recovery_old_list_kept", "converter/files/list_recovery.cpp",
          "return platform::delete_file(old_list) || !platform::find_station_file(old_list);",
          "return true;",
          "an old list that cannot be deleted stays beside the list: once the list "
          "is converted and deleted the next run puts the old list back"),
    fault("recovery_new_list_kept", "converter/files/list_recovery.cpp",
          "        platform::delete_file(new_list);  // where it stays, the next run deletes it\n", "",
          "a stopped run's KORVALD.HBN stays in SYSTEM for good"),
    fault("recovery_without_list_goes_on", "converter/files/list_recovery.cpp",
          "    return !platform::find_station_file(old_list);\n}",
          "    return true;\n}",
          "an old list that cannot be put back is not reported: the run goes on "
          "without a list"),
    fault("open_files_buckets_not_removed", "converter/files/open_files.cpp",
          "    if (file.role == file_role::bucket) {\n        file_layer::remove_bucket(file);",
          "    if (false) {\n        file_layer::remove_bucket(file);",
          "on DOS every run leaves its twelve VELTnnnn.TMP buckets in SYSTEM"),
    fault("open_files_new_list_not_removed", "converter/files/open_files.cpp",
          "        file_layer::remove_new_list(file);\n", "",
          "a run stopped while it writes the new list leaves KORVALD.HBN"),
    fault("open_files_settle_before_close", "converter/files/open_files.cpp",
          "    close_all();\n    file_layer::settle_list();",
          "    file_layer::settle_list();\n    close_all();",
          "on DOS a break during the replacement settles the list while the new "
          "list is still open: the list can be left as KORVALD.HBO"),
    fault("open_files_tree_not_flushed_at_close", "converter/files/open_files.cpp",
          "        if (file.role == file_role::tree && tree_closing != nullptr) tree_closing();\n", "",
          None, "dead code: nothing calls open_files::on_tree_close() since the tree "
          "store writes and syncs its changes itself (tree_store::finish(), let_go()) "
          "before the tree is closed, so tree_closing is always null and the line "
          "never calls anything"),
    fault("posix_new_list_not_synced", "platform/posix/converter/station.cpp",
          "bool written = take_owner_and_mode(fd) && sync_to_disk(fd) == 0;",
          "bool written = take_owner_and_mode(fd);",
          "a power cut after a pass can leave an empty or torn list under the list's name"),
    fault("posix_rename_not_synced", "platform/posix/converter/station.cpp",
          "    return posix_layer::sync_directory_of(list);\n}",
          "    return true;\n}",
          None, "a pass's list holds the same entries as the list it replaces, and "
          "a list brought back by a cut is converted whole by the next run: before "
          "the tree is written at all the run's marker journal syncs the tree's "
          "directory (SYSTEM, or where a symlinked tree really lies), which makes "
          "the renames durable with it; where nothing syncs them (a run that writes "
          "nothing, a tree elsewhere), an older pass's list comes back beside a tree "
          "that the next run's merge of every entry brings to the content a cut "
          "after that pass leaves with the sync; the deletion itself is not synced "
          "either, so a list coming back after a run is no new state"),
    fault("posix_new_list_mode_not_given", "platform/posix/converter/station.cpp",
          "return fchmod(fd, old_list.st_mode & 07777) == 0;", "return true;",
          "the list keeps mode 0600 after the passes instead of its own mode"),
    fault("posix_failed_replacement_leaves_new_list", "platform/posix/converter/station.cpp",
          "rename(new_list_path, list) != 0) {\n        unlink(new_list_path);",
          "rename(new_list_path, list) != 0) {",
          "a failed replacement leaves KORVALD.HBN beside the list until the next run"),
    fault("posix_station_never_locked", "platform/posix/converter/station.cpp",
          "if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;",
          "if (flock(fd, LOCK_EX | LOCK_NB) == 0 || true) return true;",
          "two runs on one station at once: the list and tree written by both"),
    fault("posix_writable_test_reads", "platform/posix/converter/station.cpp",
          "int fd = open_in_station(names::list, O_WRONLY);",
          "int fd = open_in_station(names::list, O_RDONLY);",
          "a read-only list is rewritten where the run must stop"),
    fault("dos_no_flush_between_renames", "platform/dos/converter/station.cpp",
          "    dos::flush_buffers();\n    if (!dos::rename_file(new_list_path, list_path)) {",
          "    if (!dos::rename_file(new_list_path, list_path)) {",
          "a power cut in a DOS replacement can leave the renames out of order on disk"),
    fault("dos_lost_bytes_of_new_list", "platform/dos/converter/station.cpp",
          "!holds_at_least(new_list_path, written) ||", "",
          "on a full host disk under DOSBox a new list without its last bytes "
          "replaces the list: lines lost"),
    fault("dos_old_list_deletion_ignored", "platform/dos/converter/station.cpp",
          "    return dos::delete_file(old_list_path);\n}",
          "    dos::delete_file(old_list_path);\n    return true;\n}",
          "an old list that cannot be deleted stays: once the list is converted "
          "and deleted the next run puts it back and converts it again"),
    fault("dos_stale_buckets_kept", "platform/dos/converter/station.cpp",
          "    remove_stale_buckets();\n", "",
          "the buckets a power cut left in SYSTEM stay there for good"),
    fault("key_ctrl_c_signals", "platform/posix/converter/key.cpp",
          "~(ICANON | ECHO | ISIG | IEXTEN)", "~(ICANON | ECHO | IEXTEN)",
          "Ctrl-C at the prompt kills the run instead of answering it"),
    fault("key_nul_waits", "platform/posix/converter/key.cpp",
          "    if (terminal && key == 0) key = key_escape;\n", "",
          "Ctrl-Space at the prompt waits for a second key"),
    fault("key_sequence_left", "platform/posix/converter/key.cpp",
          "    if (key == key_escape) consume_escape_sequence();\n", "",
          "an arrow key at the prompt leaves its other bytes for the shell"),
    fault("key_terminal_left_raw", "platform/posix/converter/key.cpp",
          "    if (terminal) leave_raw_mode();\n", "",
          "the terminal stays without echo after the prompt"),
    fault("key_eintr_ends_input", "platform/posix/converter/key.cpp",
          "        if (got < 0 && errno == EINTR) continue;\n", "",
          None, "every signal veltrim catches ends the process (its handler never "
          "returns), SIGPIPE and SIGXFSZ are ignored, and the rest are ignored or "
          "stop and continue it by default, with no handler: Linux restarts a read "
          "of a terminal or a pipe through all of these (a stop and SIGCONT, "
          "SIGWINCH, SIGCHLD, SIGURG at the prompt were tried on a pseudo-terminal: "
          "the read waits on for the key), so no read of a key ends with EINTR"),
    fault("signal_terminal_not_restored", "platform/posix/converter/process.cpp",
          "    posix_layer::restore_terminal();\n    tree_store::abandon();",
          "    tree_store::abandon();",
          "a signal at the prompt leaves the terminal without echo"),
    fault("signal_handler_returns", "platform/posix/converter/process.cpp",
          "    raise(signal_number);\n", "",
          "after a signal the run cleans up and then goes on with its files closed"),
    fault("signal_term_not_caught", "platform/posix/converter/process.cpp",
          "SIGALRM, SIGTERM, SIGXCPU", "SIGALRM, SIGXCPU",
          "SIGTERM kills the run without its clean-up: KORVALD.HBN stays, the "
          "terminal stays raw"),
    fault("signal_pipe_kills", "platform/posix/converter/process.cpp",
          "    signal(SIGPIPE, SIG_IGN);\n", "",
          "a console that went away kills the run half way"),
    fault("signal_file_size_limit_kills", "platform/posix/converter/process.cpp",
          "    ignore_file_size_limit_signal();\n", "",
          "a write past the file size limit kills the run instead of failing as "
          "on a full disk"),
    fault("exit_console_not_flushed", "platform/posix/converter/process.cpp",
          "    posix_layer::restore_terminal();\n    flush_console();",
          "    posix_layer::restore_terminal();",
          "the last console text (the summary, a failure's message) is lost"),
    # ---- drvprobe: the arguments, the fingerprint and the memory image ----
    fault("probe_three_arguments", "probe/drvprobe.cpp",
          "if (argc != 2) {", "if (argc < 2) {",
          "drvprobe with a third argument answers for the first two (exit 0)"),
    fault("probe_fingerprint_byte", "probe/signatures.cpp",
          "0xE4, 0x74, 0x20}", "0xE4, 0x74, 0x21}",
          "a driver of kind 1 is not recognised"),
    fault("probe_ds_bytes_compared", "probe/signatures.cpp",
          "{0, 1, 2, 5, 6, 7, 8, 9, 10}", "{0, 1, 2, 4, 6, 7, 8, 9, 10}",
          "a driver of kind 1 is recognised only with one value in DS"),
    fault("probe_vector_entry_misplaced", "probe/memory_image.cpp",
          "read_memory_image(4u * vector, entry, sizeof entry)",
          "read_memory_image(4u * vector + 2, entry, sizeof entry)",
          "every vector is read from the wrong place: no driver is found"),
    fault("probe_plus_refused", "probe/number_rule.cpp",
          "if (*next == '+' || *next == '-') {", "if (*next == '-') {",
          "drvprobe +0 33 is refused (exit 1 for a driver that is there)"),
    fault("probe_unreachable_vector_read", "probe/memory_image.cpp",
          "    if (!handler_reachable) return false;\n", "",
          "a vector that cannot be read leads the probe to the bytes at 0:0"),
    # ---- the tree's one writer: its six numbered rules (tree_writer.cpp) ----
    fault("writer_sync_does_not_sync", "converter/hcb/tree_writer.cpp",
          "        if (!platform::sync(state.tree)) return failure();\n        state.now = phase::synced;",
          "        state.now = phase::synced;",
          "rule 1: appends are never made durable before the links to them; a power "
          "cut can keep a parent's link and lose the record it leads to (a damaged tree)"),
    fault("writer_changes_begin_unsynced", "converter/hcb/tree_writer.cpp",
          "    if (!writable() || !marked() || !sync()) return false;\n    journal_file::set_identity",
          "    if (!writable() || !marked()) return false;\n    journal_file::set_identity",
          "rule 3: a journal committed over appends not yet durable; the commit "
          "refuses the unsynced tree, so every merge that links a new record fails "
          "with a write error"),
    fault("writer_alone_not_synced_after", "converter/hcb/tree_writer.cpp",
          "        root_key_is(key);\n    }\n    return sync();",
          "        root_key_is(key);\n    }\n    return true;",
          "rule 2: a record written at a place a link already reaches is not synced "
          "alone; a cut can keep later writes and tear it (a link to a torn record)"),
    fault("writer_alone_not_retried", "converter/hcb/tree_writer.cpp",
          "if (attempt == 1 ||", "if (attempt == 0 ||",
          "a write at a reached place that failed once on a disk that was full is "
          "not made again once its torn end is cut: the run fails where it completes"),
    fault("writer_finish_not_synced", "converter/hcb/tree_writer.cpp",
          "if (!writable() || !platform::sync(state.tree)) return failure();",
          "if (!writable()) return failure();",
          "rule 4: the journal is removed and the list deleted before the tree's "
          "last writes are durable; a power cut then loses merged records for good"),
    fault("writer_finish_removal_ignored", "converter/hcb/tree_writer.cpp",
          "    if (!journal_file::remove()) return journal_failure();",
          "    journal_file::remove();",
          "a journal that cannot be removed is left behind while the run says it "
          "completed and deletes the list (exit 0 in place of the journal message)"),
    fault("writer_marker_not_committed", "converter/hcb/tree_writer.cpp",
          "if (journal_file::begin() && journal_file::commit()) {",
          "if (journal_file::begin()) {",
          "rule 5: the marker is not on disk before the first append; a run stopped "
          "after its appends leaves records that no next run takes back"),
    fault("writer_marker_one_record_on", "converter/hcb/tree_writer.cpp",
          "journal_file::set_identity(state.synced, state.root_key, state.synced);",
          "journal_file::set_identity(state.synced, state.root_key, state.synced + hcb_record_size);",
          "rule 5: the marker names a length one record past the run's start; a "
          "stopped run's first appended record is never taken back"),
    fault("writer_append_not_found_on_disk", "converter/hcb/tree_writer.cpp",
          "return platform::write_at(state.tree, offset, bytes, count) && wrote(offset, count) &&\n"
          "           platform::reaches(state.tree, offset + count);",
          "return platform::write_at(state.tree, offset, bytes, count) && wrote(offset, count);",
          "rule 6: an append DOS lost is not found missing before a link to it is "
          "written: the tree gets a link into a fragment"),
    fault("writer_commit_from_any_phase", "converter/hcb/tree_writer.cpp",
          "    if (state.now != phase::synced) return failure();\n",
          "",
          None, "a guard: the store commits only right after begin_changes(), which "
          "synced (or returned false, and the store's && skips the commit), and "
          "adding entries changes no phase but to journal_failed, which commit "
          "refuses before this test; so the phase is always synced there"),
    fault("writer_changed_range_last_field", "converter/hcb/tree_writer.cpp",
          "if (from == hcb_record_size) from = starts[f];", "from = starts[f];",
          "a change of two fields of a record journals the last field alone: a "
          "cut repairs the record by half.  The next run merges the whole list "
          "again, which heals a first field that the cut kept old; what it "
          "cannot heal is a link torn across a sector boundary (half old, half "
          "new bytes), which the journal alone rewrites"),
    fault("writer_cut_back_to_synced_refused", "converter/hcb/tree_writer.cpp",
          "if (!writable() || length < state.synced) return failure();",
          "if (!writable() || length <= state.synced) return failure();",
          "an append that failed at the synced end (a full disk) cannot be cut "
          "back: a torn record stays at the end of the tree"),
    fault("writer_replay_not_synced", "converter/hcb/tree_writer.cpp",
          "if (state.now != phase::replaying || !platform::sync(state.tree)) return failure();",
          "if (state.now != phase::replaying) return failure();",
          "rule 4: the recovery removes the journal before its replayed writes are "
          "durable; a cut then leaves the torn records with no journal to mend them"),
    # ---- the journal's format: belonging, entries, CRC, bounds ----
    fault("journal_crc_polynomial", "converter/hcb/journal_format.cpp",
          "0xEDB88320u", "0xEDB88321u",
          "a journal another build wrote (and hcbtool's reading of one) no longer "
          "checks: a committed journal is taken as cut before its commit and removed "
          "unreplayed"),
    fault("journal_entry_last_record_refused", "converter/hcb/journal_format.cpp",
          "entry.place + hcb_record_size > synced_length", "entry.place + hcb_record_size >= synced_length",
          "a journal whose entry changes the last synced record is not ours: the "
          "next run after a cut refuses the tree"),
    fault("journal_link_to_last_record_refused", "converter/hcb/journal_format.cpp",
          "return link >= 0 && uint32_t(link) + hcb_record_size <= synced_length;",
          "return link >= 0 && uint32_t(link) + hcb_record_size < synced_length;",
          "a journal linking a parent to the record appended last is not ours: "
          "after a cut during a merge the next run refuses the tree"),
    fault("journal_overwritten_taken_for_to_make", "converter/hcb/journal_format.cpp",
          "        if (now != entry.old_bytes[i]) neither = true;\n", "",
          "a record another program changed since the cut gets the journal's old "
          "change written over it"),
    fault("journal_head_crc_unchecked", "converter/hcb/journal_format.h",
          "    if (head_crc(*head, crc) != head->crc) return journal_form::incomplete;\n", "",
          "a journal cut before its commit completed (a torn body) is replayed: "
          "bytes it never committed are written into the tree"),
    fault("journal_shorter_tree_taken", "converter/hcb/journal_format.h",
          "    if (tree.length < head.synced_length) judged.verdict = journal_verdict::foreign;\n", "",
          "a journal of a longer tree (the tree since restored from an older "
          "backup) is replayed into it"),
    fault("journal_other_root_taken", "converter/hcb/journal_format.h",
          "        if (!same) judged.verdict = journal_verdict::foreign;\n", "",
          "a journal of another tree of the same length is replayed into this one"),
    fault("journal_overwritten_without_list_taken", "converter/hcb/journal_format.h",
          "                if (list_present) {", "                if (true) {",
          "with the list gone, a journal whose records another writer changed is "
          "taken as belonging in place of refusing the tree"),
    fault("journal_make_writes_overwritten", "converter/hcb/journal_format.h",
          "        if (entry_against(entry, raw, tree.length) != entry_state::to_make) continue;\n", "",
          "the replay writes every entry, also over records another writer changed "
          "since (their change lost)"),
    # ---- the journal file ----
    fault("journal_file_body_not_found_on_disk", "converter/hcb/journal_file.cpp",
          "    if (!platform::reaches(state.file, offset + count)) return false;\n", "",
          "a journal write DOS lost is not found missing before the next: a hole "
          "the commit's length check does not show"),
    fault("journal_file_commit_not_synced", "converter/hcb/journal_file.cpp",
          "bool written = write_at(0, bytes, head_size) && platform::sync(state.file);",
          "bool written = write_at(0, bytes, head_size);",
          "rule 6: the tree's writes are made before their journal is durable; a "
          "cut leaves torn records with no journal to mend them"),
    fault("journal_file_name_not_flushed", "converter/hcb/journal_file.cpp",
          "if (!state.name_durable && !platform::flush_tree_directory()) return false;",
          "if (false) return false;",
          "a new journal's name is never made durable before the writes it holds: a "
          "cut can lose the journal and keep torn records"),
    fault("journal_file_body_not_restarted", "converter/hcb/journal_file.cpp",
          "    state.body = 0;\n", "",
          "the second journal of a run is written behind the first one's body: a "
          "cut after it leaves a journal the next run cannot read as ours"),
    fault("journal_file_commit_length_unchecked", "converter/hcb/journal_file.cpp",
          "if (!written || !platform::reaches(state.file, head_size + state.body)) return false;",
          "if (!written) return false;",
          None, "a second check of what is already checked: every write that makes "
          "the journal longer is found on disk (write_at's platform::reaches) before "
          "the next, and on DOS the sync just before fails unless the file holds "
          "every byte written to it (written_to, at least the head and the body); "
          "the hosts' reaches is always true"),
    # ---- held pieces ----
    fault("held_links_into_cut_from_excluded", "converter/hcb/held_pieces.cpp",
          "target >= from && target < to", "target > from && target < to",
          "a held link to the first record a cut-back removes stays and is written: "
          "a link past the tree's end"),
    fault("held_removal_keeps_wrong_slot", "converter/hcb/held_pieces.cpp",
          "(home > hole && home <= j)", "(home >= hole && home <= j)",
          "after a removal a held piece is no longer found: a descent reads the "
          "link on disk in place of the one the run wrote"),
    fault("held_overlap_three_missed", "converter/hcb/held_pieces.cpp",
          "for (uint32_t d = 1; d < 4; ++d) {", "for (uint32_t d = 1; d < 3; ++d) {",
          "a held piece three bytes from another keeps a stale byte of it (a record "
          "in a fragment that overlaps a link)"),
    # ---- the recovery at start-up ----
    fault("recovery_replay_failure_ignored", "converter/tree_recovery.cpp",
          "if (judged.to_make > 0 && !journal_format::journal_make(journal, head, bytes, writer))\n"
          "        fail(message::tree_write_failed);",
          "if (judged.to_make > 0) journal_format::journal_make(journal, head, bytes, writer);",
          "a replay that failed is taken as done: the journal goes and torn records stay"),
    fault("recovery_removal_failure_ignored", "converter/tree_recovery.cpp",
          "if (!platform::delete_journal() || !platform::flush_tree_directory())\n"
          "        fail(message::journal_write_failed);",
          "platform::delete_journal();",
          "a journal that could not be removed stays: an old journal comes back over "
          "records a later run writes"),
    fault("recovery_removal_not_flushed", "converter/tree_recovery.cpp",
          "!platform::delete_journal() || !platform::flush_tree_directory()",
          "!platform::delete_journal()",
          None, "the removal is made durable by the next sync of the tree's directory, "
          "which the run's own marker journal makes before its first write of the tree; "
          "until then nothing but the cut back changes the tree, and that keeps every "
          "record below the journal's synced length S (every one is reached once the "
          "journal is made): a journal a cut brings back still belongs to the tree, "
          "every entry is made, and the next run removes it again; every cut of "
          "PowerCutTwice ends as without the fault"),
    fault("recovery_reclaim_without_list", "converter/tree_recovery.cpp",
          "bool cut = list_present && may_cut_back(bytes, head.marker);",
          "bool cut = may_cut_back(bytes, head.marker);",
          "a run stopped after deleting the list (before removing its journal) loses "
          "every record it appended: the next run cuts them back"),
    fault("recovery_reclaim_before_removal", "converter/tree_recovery.cpp",
          "    remove_journal();\n    if (cut != 0 && !tree_writer::reclaim(cut)) fail(message::tree_write_failed);",
          "    if (cut != 0 && !tree_writer::reclaim(cut)) fail(message::tree_write_failed);\n    remove_journal();",
          None, "the cut back keeps every record a link reaches, and after the replay "
          "every record below the journal's synced length S is reached (a record is "
          "durable before any link to it, each append is linked by the journal that "
          "follows it, an earlier journal goes only once its writes are synced), so the "
          "tree is never cut below S: a journal left beside the cut tree still belongs, "
          "every entry is made, and the next run removes it again; every cut of "
          "PowerCutTwice (the cut back inside the recovery run) ends as without the "
          "fault"),
    fault("recovery_one_record_tree_not_reclaimed", "converter/tree_recovery.cpp",
          "if (marker > 0 && marker < record) return 0;",
          "if (marker > 0 && marker <= record) return 0;",
          "a stopped run's appends to a tree of one record are never taken back "
          "(unreached records that hcbtool check reports)"),
    fault("recovery_foreign_journal_removed", "converter/tree_recovery.cpp",
          "        if (!marker_alone) fail(message::journal_foreign);\n", "",
          "a journal that does not belong to the tree is deleted and the run goes "
          "on, in place of refusing with the foreign journal's message"),
    fault("recovery_judges_without_tree", "converter/tree_recovery.cpp",
          "    if (tree != platform::tree_absent)\n        judged = ",
          "    if (true)\n        judged = ",
          "a journal beside a station with no tree is judged against a tree that is "
          "not there: every run fails"),
    fault("recovery_redo_ignored", "converter/tree_recovery.cpp",
          "    if (platform::redo_pending()) fail(message::redo_pending);\n", "",
          "veltrim writes a tree whose rebuild in place is still pending: hcbtool's "
          "completion of it then copies the old rebuild over the new records"),
    # ---- insertion and the conversion ----
    fault("insert_bbs_seventh_byte_left", "converter/hcb_insert.cpp",
          "for (uint32_t i = 0; i < hcb_field_size; ++i) hcb_bbs_text(raw)[i] = 0;",
          "for (uint32_t i = 0; i + 1 < hcb_field_size; ++i) hcb_bbs_text(raw)[i] = 0;",
          "an updated BBS field keeps a non-zero seventh byte behind its zero"),
    fault("insert_deleted_record_updated", "converter/hcb_insert.cpp",
          "if (hcb_text_equal(hcb_bbs_text(raw), bbs) || raw[hcb_status_at] != 0) {",
          "if (hcb_text_equal(hcb_bbs_text(raw), bbs)) {",
          "a record marked with a non-zero status is updated and its status cleared"),
    fault("insert_free_place_not_written_alone", "converter/hcb_insert.cpp",
          "? tree_store::write_reached(place, raw) : tree_store::write(place, raw);",
          "? tree_store::write(place, raw) : tree_store::write(place, raw);",
          "rule 2: a record at a place a link already reaches is written like an "
          "append: a cut can tear the record the link reaches"),
    fault("insert_journal_failure_said_tree", "converter/hcb_insert.cpp",
          "            return insert_result::journal_failed;", "            return insert_result::write_failed;",
          "a journal that cannot be written is reported as the tree's write failure "
          "(the wrong message)"),
    fault("convert_finish_failure_ignored", "converter/convert.cpp",
          "if (!tree_store::finish()) fail(failure_message());", "tree_store::finish();",
          "the list is deleted although the tree's last writes failed"),
    fault("convert_new_tree_name_not_flushed", "converter/convert.cpp",
          "if (created && !platform::flush_tree_directory()) fail(message::tree_write_failed);",
          "if (false) fail(message::tree_write_failed);",
          "a tree this run created may lose its name in a cut after the list's deletion"),
    fault("convert_finish_journal_message", "converter/convert.cpp",
          "        case tree_store::store_failure::journal_write:\n            return message::journal_write_failed;\n", "",
          "a journal that cannot be removed at the end is reported as the tree's "
          "write failure (the wrong message)"),
    # ---- the layers' tree and journal calls ----
    fault("posix_tree_directory_synced_only_if_changed", "platform/posix/converter/journal_file.cpp",
          "(which != 0 && (unsynced_places & (1u << which)) == 0)",
          "(unsynced_places & (1u << which)) == 0",
          "a tree created by this run (a one-line list: no journal) never has its "
          "directory synced before the list goes"),
    fault("posix_unknown_places_taken_absent", "platform/posix/converter/journal_file.cpp",
          "    if (posix_layer::journal_places_unknown()) return journal_state::unusable;\n", "",
          "a tree whose path is too long to place its journal is written with no "
          "look for a journal: torn records stay"),
    fault("posix_two_journals_taken", "platform/posix/converter/journal_file.cpp",
          "bool two = link == journal_state::present && !same_file(path, beside);",
          "bool two = false;",
          "two different journals, one at each place: the real one is replayed and "
          "the other removed unread"),
    fault("posix_tree_not_locked", "platform/posix/converter/tree_file.cpp",
          "if (lock_file_until(fd, true, deadline_ms) == file_lock::in_use) return tree_lock::in_use;",
          "if (false) return tree_lock::in_use;",
          "veltrim writes the tree while hcbtool rebuilds or reads it"),
    fault("posix_tree_renamed_over_kept", "platform/posix/converter/tree_file.cpp",
          "bool same = held.st_dev == named.st_dev && held.st_ino == named.st_ino;",
          "bool same = true;",
          "a run writes the old tree file a rebuild renamed a new one over: its "
          "records are lost"),
    fault("posix_file_size_limit_passed", "platform/posix/converter/tree_file.cpp",
          "limit = uint64_t(process.rlim_cur);", "limit = uint64_t(process.rlim_cur) * 2;",
          "under a file size limit the tree's growth fails as a write error in "
          "place of the tree-full message"),
    fault("dos_sync_lost_writes_unchecked", "platform/dos/converter/files.cpp",
          "return path == nullptr || holds_at_least(path, uint32_t(entry->written_to));",
          "return true;",
          "a sync vouches for tree or journal bytes DOS lost: the list is deleted "
          "over a short tree",
          ctest=["-R", "(^dos\\.|^reliability\\.dos_)"]),
    fault("dos_reaches_unchecked", "platform/dos/converter/files.cpp",
          "return path == nullptr || holds_at_least(path, length);", "return true;",
          "rule 6 on DOS: a lost append is linked to (a link into a fragment)",
          ctest=["-R", "(^dos\\.|^reliability\\.dos_)"]),
    fault("dos_journal_lost_writes_unchecked", "platform/dos/converter/files.cpp",
          "    if (file.role == file_role::plain && file.tag == journal_tag) return journal_path;\n", "",
          "the journal's lost bytes on DOS are not found: its writes made on a "
          "journal that is not on disk",
          ctest=["-R", "(^dos\\.|^reliability\\.dos_)"]),
    fault("dos_read_only_journal_kept", "platform/dos/converter/journal_file.cpp",
          "    dos::make_writable(path);\n", "",
          "a read-only journal (restored from a backup) is never removed: every run "
          "fails with the journal message",
          ctest=["-R", "(^dos\\.|^reliability\\.dos_)"]),
    fault("dos_tree_directory_not_flushed", "platform/dos/converter/journal_file.cpp",
          "    dos::flush_buffers();\n    return true;", "    return true;",
          "a new tree's or journal's directory entry stays in DOS's buffers: a cut "
          "loses it",
          ctest=["-R", "(^dos\\.|^reliability\\.dos_)"]),
    fault("windows_two_journals_taken", "platform/windows/converter/journal_file.cpp",
          "        bool two = link == journal_state::present &&\n",
          "        bool two = false &&\n",
          "two different journals, one at each place: the real one is replayed and "
          "the other removed unread",
          ctest=["-R", "^windows\\."]),
    fault("windows_read_only_journal_kept", "platform/windows/converter/journal_file.cpp",
          "    return windows_layer::remove_file(path);", "    return DeleteFileW(path) != 0;",
          "a read-only journal is never removed: every run fails with the journal "
          "message",
          ctest=["-R", "^windows\\."]),
    fault("windows_tree_not_locked", "platform/windows/converter/tree_file.cpp",
          "    if (!lock_tree_range_waiting(file, true, tree_lock_wait_ms, windows_layer::end_if_asked) &&\n"
          "        GetLastError() == ERROR_LOCK_VIOLATION) {",
          "    if (false) {",
          "veltrim writes the tree while hcbtool rebuilds or reads it",
          ctest=["-R", "^windows\\."]),
]
