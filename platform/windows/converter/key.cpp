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

int read_file_byte(HANDLE in) {
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) return platform::key_end;
    return byte;
}

int read_console_key(HANDLE in) {
    input_console = in;
    saved_mode = 0;
    GetConsoleMode(in, &saved_mode);
    if (SetConsoleMode(in, 0)) InterlockedExchange(&console_is_raw, 1);
    int key = platform::key_end;
    for (;;) {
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

void windows_layer::restore_console() {
    if (InterlockedExchange(&console_is_raw, 0)) SetConsoleMode(input_console, saved_mode);
}

int platform::read_key() {
    windows_layer::flush_console();
    if (pending_code >= 0) {
        int code = pending_code;
        pending_code = -1;
        return code;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(in, &mode)) return read_console_key(in);
    return read_file_byte(in);
}
