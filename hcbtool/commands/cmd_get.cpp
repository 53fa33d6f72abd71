// SPDX-License-Identifier: MIT
// hcbtool get: the BBS of one callsign.
#include <string.h>

#include "commands.h"
#include "output.h"
#include "reading.h"
#include "tree_lookup.h"

int run_get(const char* file, const char* call, FILE* out, FILE* err) {
    tree_reading reading;
    int code = open_for_reading(reading, file, err);
    if (code != exit_good) return code;
    tree_reader& reader = reading.reader;
    lookup_result answer = lookup_call(reader, call);
    switch (answer.status) {
        case lookup_status::found:
            fprintf(out, "%s\n", bbs_with_status(answer.record).c_str());
            return exit_good;
        case lookup_status::not_found:
            return exit_problems;
        case lookup_status::damaged:
            fprintf(err,
                    "hcbtool: %s: the descent met damage at offset %llu; see 'hcbtool check %s'\n",
                    file, (unsigned long long)answer.offset, file);
            return exit_problems;
        case lookup_status::read_failed:
            break;
    }
    fprintf(err, "hcbtool: %s: read error: %s\n", file, strerror(reader.error()));
    return exit_io;
}
