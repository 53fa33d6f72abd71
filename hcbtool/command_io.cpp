// The file and exit-code handling common to hcbtool's commands.
#include "command_io.h"

#include <string.h>

#include "commands.h"

bool open_tree(tree_reader& reader, const char* file, FILE* err) {
    if (reader.open(file)) return true;
    fprintf(err, "hcbtool: %s: %s\n", file, strerror(reader.error()));
    return false;
}

int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err) {
    if (findings.read_failed) {
        fprintf(err, "hcbtool: %s: read error: %s\n", file, strerror(reader.error()));
        return exit_usage;
    }
    if (findings.sound()) return exit_good;
    fprintf(err, "hcbtool: %s: the tree is damaged; see 'hcbtool check %s'\n", file, file);
    return exit_bad;
}
