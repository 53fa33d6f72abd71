// hcbtool export: the tree as a home-BBS list that veltrim reads back.
#include "commands.h"
#include "gathering.h"
#include "output.h"
#include "reading.h"

namespace {

bool capital_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether veltrim's scan of 'CALL @ BBS' gives back exactly these bytes.
bool reads_back(const kept_record& record) {
    for (const char* c = record.call(); *c != 0; ++c) {
        if (!capital_or_digit(*c)) return false;
    }
    for (const char* c = record.bbs(); *c != 0; ++c) {
        if (!capital_or_digit(*c) && *c != '_') return false;
    }
    return true;
}

void name_what_does_not_travel(const kept_record& record, FILE* err) {
    std::string call = printable_text(record.call());
    if (record.status() != 0) {
        fprintf(err, "%llu: %s: status %u is not in the list\n", (unsigned long long)record.offset,
                call.c_str(), unsigned(record.status()));
    }
    if (!reads_back(record)) {
        fprintf(err, "%llu: %s @ %s: veltrim reads these fields back otherwise\n",
                (unsigned long long)record.offset, call.c_str(),
                printable_text(record.bbs()).c_str());
    }
}

void write_line(const kept_record& record, FILE* out) {
    if (record.bbs()[0] == 0) {
        fprintf(out, "%s @\r\n", record.call());
    } else {
        fprintf(out, "%s @ %s\r\n", record.call(), record.bbs());
    }
}

}  // namespace

int run_export(const char* file, bool salvage, FILE* out, FILE* err) {
    tree_reading reading;
    if (!open_for_reading(reading, file, err)) return exit_usage;
    tree_reader& reader = reading.reader;
    gathered_tree gathered;
    int code = gather_records(reader, file, salvage, err, err, gathered);
    if (code != exit_good) return code;
    if (salvage) print_salvage_report(gathered, err);
    for (const kept_record& record : gathered.records) {
        name_what_does_not_travel(record, err);
        write_line(record, out);
    }
    return exit_good;
}
