// SPDX-License-Identifier: MIT
// JRNLCALL.COM: the converter's DOS layer called directly in the current
// directory (a station), one call per word of the command line, each
// answer on a line of its own:
//   E   open_existing_tree: "TREE OK", "TREE ABSENT" or "TREE NONE"
//   F   find_journal: ABSENT, PRESENT or UNUSABLE
//   O   open_journal: "OPEN NONE" or "OPEN " and its first bytes
//   C   create_journal, then "NEW" written and synced: "CREATE OK" or "CREATE NONE"
//   D   delete_journal: "DELETE TRUE" or "DELETE FALSE"
#include <stdint.h>

#include "command_tail.h"
#include "open_files.h"
#include "platform.h"

namespace {

void say(const char* text) {
    uint32_t count = 0;
    while (text[count] != 0) ++count;
    platform::console_write(text, count);
}

void answer_tree(platform::handle got) {
    say(got >= 0                       ? "TREE OK\r\n"
        : got == platform::tree_absent ? "TREE ABSENT\r\n"
                                       : "TREE NONE\r\n");
}

void answer_find() {
    platform::journal_state state = platform::find_journal();
    say(state == platform::journal_state::absent    ? "ABSENT\r\n"
        : state == platform::journal_state::present ? "PRESENT\r\n"
                                                    : "UNUSABLE\r\n");
}

void answer_open() {
    platform::handle journal = platform::open_journal();
    char bytes[17] = {};
    int32_t got = journal < 0 ? -1 : platform::read(journal, bytes, 16);
    if (journal >= 0) platform::close(journal);
    say("OPEN ");
    say(got < 0 ? "NONE" : bytes);
    say("\r\n");
}

void answer_create() {
    platform::handle journal = platform::create_journal();
    bool made = journal >= 0 && platform::write(journal, "NEW", 3) && platform::sync(journal);
    if (journal >= 0) platform::close(journal);
    say(made ? "CREATE OK\r\n" : "CREATE NONE\r\n");
}

}  // namespace

int main() {
    const char* words[16];
    int count = command_words(words, 16);
    for (int i = 0; i < count; ++i) {
        char call = words[i][0];
        if (call == 'E') answer_tree(platform::open_existing_tree());
        if (call == 'F') answer_find();
        if (call == 'O') answer_open();
        if (call == 'C') answer_create();
        if (call == 'D') say(platform::delete_journal() ? "DELETE TRUE\r\n" : "DELETE FALSE\r\n");
    }
    platform::exit_process(0);
}
