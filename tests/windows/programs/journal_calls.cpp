// SPDX-License-Identifier: MIT
// journal_calls.exe: veltrim's Windows layer called directly, in the
// current directory (a station), one call per argument, each answer on a
// line of its own:
//   tree, existing    open_tree, open_existing_tree: "tree ok", "tree absent",
//                     "tree in use" or "tree none"
//   find              find_journal: absent, present or unusable
//   open              open_journal: "open none" or "open " and its bytes
//   create            create_journal, then "NEW" written and synced:
//                     "create none" or "create ok"
//   delete, flush     delete_journal, flush_tree_directory: true or false
//   limit             tree_length_limit of the tree opened last
#include <stdio.h>
#include <string.h>

#include "layer.h"
#include "open_files.h"
#include "platform.h"

namespace {

platform::handle tree = platform::no_handle;

void answer_tree(platform::handle got) {
    if (got >= 0) tree = got;
    printf("tree %s\n", got >= 0                       ? "ok"
                        : got == platform::tree_absent ? "absent"
                        : got == platform::tree_in_use ? "in use"
                                                       : "none");
}

void answer(const char* call) {
    if (strcmp(call, "tree") == 0) return answer_tree(platform::open_tree());
    if (strcmp(call, "existing") == 0) return answer_tree(platform::open_existing_tree());
    if (strcmp(call, "find") == 0) {
        platform::journal_state state = platform::find_journal();
        printf("%s\n", state == platform::journal_state::absent    ? "absent"
                       : state == platform::journal_state::present ? "present"
                                                                   : "unusable");
    } else if (strcmp(call, "open") == 0) {
        platform::handle journal = platform::open_journal();
        char bytes[64] = {};
        int32_t got = journal < 0 ? -1 : platform::read(journal, bytes, sizeof bytes - 1);
        if (journal >= 0) platform::close(journal);
        printf("open %s\n", got < 0 ? "none" : bytes);
    } else if (strcmp(call, "create") == 0) {
        platform::handle journal = platform::create_journal();
        bool made = journal >= 0 && platform::write(journal, "NEW", 3) && platform::sync(journal);
        if (journal >= 0) platform::close(journal);
        printf("create %s\n", made ? "ok" : "none");
    } else if (strcmp(call, "delete") == 0) {
        printf("delete %s\n", platform::delete_journal() ? "true" : "false");
    } else if (strcmp(call, "flush") == 0) {
        printf("flush %s\n", platform::flush_tree_directory() ? "true" : "false");
    } else if (strcmp(call, "limit") == 0) {
        printf("limit %u\n", unsigned(platform::tree_length_limit(tree)));
    } else {
        printf("unknown %s\n", call);
    }
}

}  // namespace

int main(int count, char** words) {
    for (int i = 1; i < count; ++i) answer(words[i]);
    fflush(stdout);
    open_files::close_all();
    return 0;
}
