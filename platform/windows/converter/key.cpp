// SPDX-License-Identifier: MIT
// One key from standard input for veltrim on Windows.
//
// From a console the key is read raw: no echo, no Enter, Ctrl-C an ordinary
// key, a key with an extended code as 0 and then its code, as DOS delivers
// them.  The console's input mode is put back before this returns, and by
// the control handler if the process is ended during the wait.  Input that
// is not a console (a pipe, a file) is read byte by byte, unchanged.
#include "key_decode.h"
#include "layer.h"

namespace {

HANDLE input_console = nullptr;
DWORD saved_mode = 0;
volatile LONG console_is_raw = 0;
int pending_code = -1;

// Waits until `ready` says input is there (or never will be), waking at
// once, or every few milliseconds where ready must be asked, for a console
// event, which answers the prompt: false then, and no key is read.
template <typename Ready>
bool wait_for_input(HANDLE waitable, Ready ready) {
    HANDLE stop = windows_layer::stop_event();
    windows_layer::test_hook_at_key_wait();
    for (;;) {
        windows_layer::end_if_asked();
        if (windows_layer::event_answered_prompt()) return false;
        if (ready()) return true;
        if (stop == nullptr) {
            Sleep(10);
        } else if (waitable != nullptr) {
            HANDLE both[] = {waitable, stop};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
        } else {
            WaitForSingleObject(stop, 10);
        }
    }
}

// A pipe is asked how much it holds: a read of an empty one could not be
// woken for a console event.  Other input (a file, NUL) never waits.
int read_file_byte(HANDLE in) {
    if (GetFileType(in) == FILE_TYPE_PIPE) {
        bool ready = wait_for_input(nullptr, [in] {
            DWORD held = 0;
            return !PeekNamedPipe(in, nullptr, 0, nullptr, &held, nullptr) || held > 0;
        });
        if (!ready) return platform::key_end;
    }
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) return platform::key_end;
    return byte;
}

// The console's input handle is signalled while it holds events.
bool console_has_input(HANDLE in) {
    DWORD events = 0;
    return !GetNumberOfConsoleInputEvents(in, &events) || events > 0;
}

// Raw mode is set before the prompt goes out, so that a Ctrl-C typed the
// moment it shows is already an ordinary key.
int read_console_key(HANDLE in) {
    input_console = in;
    saved_mode = 0;
    GetConsoleMode(in, &saved_mode);
    if (SetConsoleMode(in, 0)) InterlockedExchange(&console_is_raw, 1);
    windows_layer::flush_console();
    int key = platform::key_end;
    for (;;) {
        if (!wait_for_input(in, [in] { return console_has_input(in); })) break;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &record, 1, &got) || got != 1) break;
        if (record.EventType != KEY_EVENT) continue;
        int code = 0;
        key = decode_key_event(record.Event.KeyEvent, &code);
        if (key == 0) pending_code = code;
        if (key != no_key) break;
    }
    windows_layer::restore_console();
    return key;
}

}  // namespace

// Windows sends no Ctrl-C event to a console read raw; a console on a
// terminal under Wine still does (the terminal turns the key into a
// signal), so the key is put back into the input as the byte it was.
bool windows_layer::ctrl_c_is_a_key() {
    if (!console_is_raw) return false;
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.uChar.AsciiChar = 3;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    return WriteConsoleInputA(input_console, &record, 1, &written) && written == 1;
}

void windows_layer::restore_console() {
    if (InterlockedExchange(&console_is_raw, 0)) SetConsoleMode(input_console, saved_mode);
}

int platform::read_key() {
    if (pending_code >= 0) {
        windows_layer::end_if_stopped();
        windows_layer::flush_console();
        int code = pending_code;
        pending_code = -1;
        return code;
    }
    windows_layer::end_if_stopped();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    int key;
    if (GetConsoleMode(in, &mode)) {
        key = read_console_key(in);
    } else {
        windows_layer::flush_console();
        key = read_file_byte(in);
    }
    // A console event that came before the key answered the prompt.
    if (!windows_layer::take_key()) {
        pending_code = -1;
        return platform::key_end;
    }
    return key;
}
