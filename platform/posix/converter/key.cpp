// SPDX-License-Identifier: MIT
// One key from standard input for veltrim on a POSIX host.
//
// On a terminal the key is read in raw mode: no echo, no Enter, Ctrl-C an
// ordinary byte.  The terminal is put back as it was before this returns,
// and also when a signal ends the process during the wait (the process's
// signal handler calls restore_terminal).  Keys typed ahead are kept.  Input
// that is not a terminal is read byte by byte the same way.  A terminal's
// escape sequence is consumed whole, and its NUL byte is one key.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "layer.h"

namespace {

constexpr int sequence_wait_ms = 50;
constexpr int end_of_input = -1;

struct termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;

void enter_raw_mode() {
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    struct termios raw = saved_terminal;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Marked raw before it is: a signal that comes as the settings change
    // puts back the saved ones either way, never leaves the terminal raw.
    terminal_is_raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_is_raw = 0;
}

void leave_raw_mode() { posix_layer::restore_terminal(); }

int read_byte() {
    unsigned char byte;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return end_of_input;
    }
}

// The next byte of a sequence that is already on its way, or end_of_input
// when none comes promptly.
int read_byte_soon() {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, sequence_wait_ms) <= 0) return end_of_input;
    return read_byte();
}

// After ESC: a CSI sequence (ESC [ parameters final), an SS3 sequence
// (ESC O final), or ESC with one more key (Alt and a key).
void consume_escape_sequence() {
    int next = read_byte_soon();
    if (next == '[') {
        int byte;
        do {
            byte = read_byte_soon();
        } while (byte != end_of_input && !(byte >= 0x40 && byte <= 0x7E));
    } else if (next == 'O') {
        read_byte_soon();
    }
}

}  // namespace

void posix_layer::restore_terminal() {
    if (terminal_is_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_is_raw = 0;
    }
}

int platform::read_key() {
    flush_console();
    bool terminal = isatty(STDIN_FILENO);
    if (terminal) enter_raw_mode();
    int key = read_byte();
    if (key == key_escape) consume_escape_sequence();
    // A terminal has no extended keys: its NUL (Ctrl-Space) is a key of its
    // own, which must not wait for a second code.
    if (terminal && key == 0) key = key_escape;
    if (terminal) leave_raw_mode();
    return key == end_of_input ? key_end : key;
}
