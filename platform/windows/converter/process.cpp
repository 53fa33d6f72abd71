// SPDX-License-Identifier: MIT
// The end of veltrim on Windows, normal or by a console event.
//
// Windows calls a console control handler on a thread of its own while the
// main thread goes on reading and writing, so the handler touches no file:
// it asks for the end, and the main thread ends the run at its next call of
// this layer, as a POSIX signal or a DOS break would have ended it there.
// The handler waits for that end before it returns, because once a close,
// log-off or shut-down handler returns, Windows ends the process at once.
//
// The handler is in place from the program's entry, before the C runtime
// starts (main.cpp), so no event meets Windows' default handler, which
// would end the process without a word.  One state, `run_state`, says what
// an event does:
//   1. awaiting_key: the key is not read yet.  An event answers the prompt
//      as a key other than Y would: the banner and the prompt are still
//      printed, read_key gives the end of input, and the run ends with exit
//      code 0, nothing opened (key_refused).
//   2. converting: the key was taken.  An event stops the run at the next
//      call of the layer that checks, with exit code 1 (stop_asked).
//   3. ending: the main thread has begun its end; later events change
//      nothing but are still waited out.
// Each change is one interlocked exchange, so that an event and the key,
// or an event and the end, never both win.
#include "layer.h"
#include "tree_store.h"

namespace {

// Exit code of a run broken off by a console event, as of a DOS break.
constexpr int interrupted_exit_code = 1;

// How long the handler waits for the main thread to end the run, then
// again once it has cancelled the main thread's blocking call (a write to
// a console or pipe that nobody reads), then for the process's end once
// the files are settled: within the 5 seconds Windows gives a close,
// log-off or shut-down handler.
constexpr DWORD end_wait_ms = 3000;
constexpr DWORD cancelled_wait_ms = 1000;
constexpr DWORD exit_wait_ms = 500;

enum : LONG { awaiting_key, key_refused, converting, stop_asked, ending };
volatile LONG run_state = awaiting_key;
// Set with key_refused and stop_asked, for the main thread's wait for the key.
HANDLE stop_signal = nullptr;
// What the handler's own end of the process gives (end_from_handler).
volatile LONG end_code = interrupted_exit_code;

// Moves the state from `from` to `to`; false when it was not `from`.
bool move_state(LONG from, LONG to) {
    return InterlockedCompareExchange(&run_state, to, from) == from;
}

// Set by the main thread once every file is closed and settled.
HANDLE files_settled = nullptr;
// The main thread, for the handler to cancel a call that holds it up.
HANDLE main_thread = nullptr;

// The main thread's end: every file closed and settled, the console put
// back and flushed, then the exit code.  An end that a console event asked
// for drops the tree's gathered writes, as a POSIX signal does: the list
// still holds their entries.
[[noreturn]] void end_run_here(int code, bool interrupted) {
    InterlockedExchange(&end_code, code);
    windows_layer::restore_console();
    if (interrupted) tree_store::abandon();
    open_files::end_run();
    if (files_settled != nullptr) SetEvent(files_settled);
    windows_layer::flush_console();
    ExitProcess(UINT(code));
}

// Ends the process from the handler's thread, as a kill would, where the
// main thread has not ended the run in time.  Buckets go with their
// handles; the list and the tree are whole whatever the moment.
[[noreturn]] void end_from_handler() {
    windows_layer::restore_console();
    TerminateProcess(GetCurrentProcess(), UINT(end_code));
    ExitProcess(UINT(end_code));
}

// Ctrl-C (unless a key is being read raw), Ctrl-Break, closing the window,
// log off, shut down.  Before the key is read it answers the prompt (exit
// code 0); later it stops the run (exit code 1).
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT && windows_layer::ctrl_c_is_a_key()) return TRUE;
    if (move_state(awaiting_key, key_refused)) {
        InterlockedExchange(&end_code, 0);
    } else {
        move_state(converting, stop_asked);
    }
    if (stop_signal != nullptr) SetEvent(stop_signal);
    if (files_settled == nullptr) {
        Sleep(end_wait_ms + cancelled_wait_ms);
        end_from_handler();
    }
    DWORD settled = WaitForSingleObject(files_settled, end_wait_ms);
    if (settled != WAIT_OBJECT_0 && main_thread != nullptr) {
        // Its call fails, and the main thread ends the run at its next one.
        CancelSynchronousIo(main_thread);
        settled = WaitForSingleObject(files_settled, cancelled_wait_ms);
    }
    if (settled == WAIT_OBJECT_0) Sleep(exit_wait_ms);
    end_from_handler();
}

}  // namespace

void windows_layer::catch_console_events() {
    files_settled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                         THREAD_TERMINATE, FALSE, 0)) {
        main_thread = nullptr;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

BOOL windows_layer::console_event(DWORD event) { return on_console_event(event); }

void windows_layer::end_if_stopped() {
    test_hook_at_call();
    end_if_asked();
}

void windows_layer::end_if_asked() {
    if (move_state(stop_asked, ending)) end_run_here(interrupted_exit_code, true);
}

bool windows_layer::event_answered_prompt() { return run_state == key_refused; }

bool windows_layer::take_key() { return move_state(awaiting_key, converting); }

bool windows_layer::event_recorded() {
    LONG state = run_state;
    return state == key_refused || state == stop_asked || state == ending;
}

HANDLE windows_layer::stop_event() { return stop_signal; }

void platform::exit_process(int code) {
    InterlockedExchange(&run_state, ending);
    end_run_here(code, false);
}
