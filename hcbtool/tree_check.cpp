// The check: one walk from the root, then a pass over what it left unreached.
#include "tree_check.h"

#include "record_map.h"
#include "tree_gaps.h"
#include "tree_walk.h"

tree_findings check_tree(tree_reader& reader, tree_listener* listener) {
    tree_findings findings;
    findings.opened = true;
    findings.file_length = reader.length();
    record_map reached(reader.length());
    walk_tree(reader, reached, findings, listener);
    count_gaps(reached, findings);
    return findings;
}

tree_findings check_tree_file(const char* path, tree_listener* listener) {
    tree_reader reader;
    if (!reader.open(path)) {
        tree_findings findings;
        findings.open_error = reader.error();
        return findings;
    }
    return check_tree(reader, listener);
}
