// SPDX-License-Identifier: MIT
// hcbtool's text to a console on Windows (console_text.h).
#include "console_text.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

namespace {

struct relay {
    HANDLE from = nullptr;  // the pipe's read end
    HANDLE to = nullptr;    // the console, a handle of its own
    bool out = false;       // standard output goes through the pipe
    bool err = false;       // standard error does
};

relay the_relay;

bool is_console(HANDLE h) {
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// How many leading bytes of text end on a whole UTF-8 character.
size_t whole_characters(const std::string& text) {
    size_t end = text.size();
    size_t back = 0;
    while (back < 4 && back < end && (uint8_t(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back == end) return end;
    uint8_t lead = uint8_t(text[end - 1 - back]);
    size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return back + 1 < wanted ? end - 1 - back : end;
}

void to_console(HANDLE console, const std::string& text) {
    if (text.empty()) return;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
}

DWORD WINAPI pass_on(void*) {
    std::string pending;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(the_relay.from, piece, sizeof piece, &got, nullptr) && got > 0) {
        pending.append(piece, got);
        size_t whole = whole_characters(pending);
        to_console(the_relay.to, pending.substr(0, whole));
        pending.erase(0, whole);
    }
    to_console(the_relay.to, pending);
    CloseHandle(the_relay.from);
    return 0;
}

}  // namespace

console_text::console_text() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    bool out_console = is_console(out);
    bool err_console = is_console(err);
    if (!out_console && !err_console) return;
    // The descriptors' own console handles are closed when they are pointed
    // at the pipe: the thread writes through a copy.
    HANDLE console = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), out_console ? out : err, GetCurrentProcess(),
                         &console, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return;
    }
    HANDLE read_end = nullptr, write_end = nullptr;
    int fd = -1;
    if (CreatePipe(&read_end, &write_end, nullptr, 0)) {
        fd = _open_osfhandle(intptr_t(write_end), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(read_end);
            CloseHandle(write_end);
        }
    }
    if (fd < 0) {
        CloseHandle(console);
        return;
    }
    // One process has one console: both streams reach it through one pipe,
    // in the order they are written.
    if (out_console) _dup2(fd, _fileno(stdout));
    if (err_console) _dup2(fd, _fileno(stderr));
    _close(fd);
    the_relay = {read_end, console, out_console, err_console};
    thread = CreateThread(nullptr, 0, pass_on, nullptr, 0, nullptr);
}

console_text::~console_text() {
    if (thread == nullptr) return;
    fflush(stdout);
    fflush(stderr);
    // The pipe's write ends closed, the thread reads to the end and stops.
    int null = _open("NUL", _O_WRONLY);
    if (the_relay.out) _dup2(null, _fileno(stdout));
    if (the_relay.err) _dup2(null, _fileno(stderr));
    if (null >= 0) _close(null);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(the_relay.to);
}
