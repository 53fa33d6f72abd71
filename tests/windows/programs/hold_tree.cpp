// SPDX-License-Identifier: MIT
// hold_tree.exe: holds a tree file's lock range as hcbtool's reading
// commands (shared) or a rebuild (exclusive) take it, until its standard
// input ends.  The file is named by HOLD_TREE_PATH, the kind by
// HOLD_TREE_KIND ("shared", the default, or "exclusive").  It prints
// "held" once the range is had, "refused" when another holds it, or
// "no file".
#include <windows.h>

#include "tree_lock_range.h"

namespace {

void say(const char* text) {
    DWORD length = 0;
    while (text[length] != 0) ++length;
    DWORD done;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &done, nullptr);
}

void wait_for_end_of_input() {
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {}
}

}  // namespace

int main() {
    wchar_t path[MAX_PATH + 1];
    char kind[16] = "shared";
    DWORD used = GetEnvironmentVariableW(L"HOLD_TREE_PATH", path, MAX_PATH + 1);
    if (used == 0 || used > MAX_PATH) return 2;
    GetEnvironmentVariableA("HOLD_TREE_KIND", kind, sizeof kind);
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        say("no file\r\n");
        return 1;
    }
    bool exclusive = kind[0] == 'e';
    say(lock_tree_range(file, exclusive) ? "held\r\n" : "refused\r\n");
    wait_for_end_of_input();
    CloseHandle(file);
    return 0;
}
