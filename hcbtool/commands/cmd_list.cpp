// SPDX-License-Identifier: MIT
// hcbtool list: every reachable record in key order, one 'CALL BBS' line each.
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "tree_check.h"

namespace {

class record_printer : public tree_listener {
public:
    explicit record_printer(FILE* stream) : out(stream) {}

    void on_record(uint64_t, const hcb_record& record, uint32_t) override {
        line.clear();
        append_printable(line, record.call, hcb_field_size);
        line += ' ';
        append_bbs_with_status(line, record);
        line += '\n';
        fwrite(line.data(), 1, line.size(), out);
    }

private:
    FILE* out;
    std::string line;  // one record's line, its room kept from one to the next
};

}  // namespace

int run_list(const char* file, FILE* out, FILE* err) {
    tree_reading reading;
    int code = open_for_reading(reading, file, err);
    if (code != exit_good) return code;
    record_printer printer(out);
    check_options options;
    options.stopped_run_from = reading.journal.stopped_run_from;
    tree_findings findings = check_tree(reading.reader, &printer, options);
    return walk_exit_code(findings, reading.reader, file, err);
}
