// SPDX-License-Identifier: MIT
// veltrim on a pseudo-terminal: the key is read raw (no echo, no Enter,
// Ctrl-C and the other signal keys ordinary keys), a key sent as an escape
// sequence is consumed whole, and the terminal settings are restored.
//
// The child on the terminal is a small helper: it notes the settings, runs
// veltrim, then reports veltrim's wait status, whether the settings came
// back unchanged, and what input was still waiting to be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "station.h"

namespace {

const char prompt_end[] = "Press a Y to continue, any other key to exit.\n";

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits until veltrim has put the terminal in raw mode for its key.
void wait_for_raw_mode() {
    for (int i = 0; i < 10000; ++i) {
        termios now;
        if (tcgetattr(0, &now) == 0 && !(now.c_lflag & ICANON)) return;
        usleep(1000);
    }
}

// Runs in the child that owns the terminal; never returns.  With a signal
// number, sends that signal to veltrim while it waits for its key.
[[noreturn]] void terminal_helper(const station& s, int signal_at_prompt) {
    termios before;
    tcgetattr(0, &before);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    struct rlimit no_core = {0, 0};
    if (signal_at_prompt != 0) setrlimit(RLIMIT_CORE, &no_core);
    pid_t veltrim = fork();
    if (veltrim == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        if (chdir(s.root.c_str()) != 0) _exit(126);
        setenv("TMPDIR", s.tmp.c_str(), 1);
        execl(veltrim_path(), veltrim_path(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (signal_at_prompt != 0) {
        wait_for_raw_mode();
        kill(veltrim, signal_at_prompt);
    }
    int status = -1;
    waitpid(veltrim, &status, 0);
    termios after;
    tcgetattr(0, &after);
    termios raw = after;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 3;
    tcsetattr(0, TCSANOW, &raw);
    unsigned char left[64];
    ssize_t count = read(0, left, sizeof left);
    dprintf(1, "\n@@status=%d settings=%s left=", status,
            same_settings(before, after) ? "kept" : "changed");
    for (ssize_t i = 0; i < count; ++i) dprintf(1, "%02x", left[i]);
    dprintf(1, "@@\n");
    tcdrain(1);
    _exit(0);
}

struct terminal_run {
    std::string screen;  // what the terminal showed, CRs left out
    std::string report;  // the helper's closing report
    bool timed_out = false;
    std::string after_prompt() const {
        size_t at = screen.find(prompt_end);
        size_t end = screen.find("\n@@status=");
        if (at == std::string::npos || end == std::string::npos) return "<no prompt>";
        at += strlen(prompt_end);
        return screen.substr(at, end - at);
    }
    bool has(const std::string& text) const { return report.find(text) != std::string::npos; }
};

bool terminal_is_raw(int master) {
    termios settings;
    return tcgetattr(master, &settings) == 0 && !(settings.c_lflag & (ICANON | ECHO));
}

std::string without_cr(const std::string& text) {
    std::string result;
    for (char c : text)
        if (c != '\r') result += c;
    return result;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Sends keys at once (typed ahead), or once the prompt is shown and the
// terminal is in raw mode, and gathers the screen until the helper ends.
// `after_keys`, when given, is called once with the terminal's master side
// after the keys are sent.
terminal_run run_on_terminal(const station& s, const std::string& keys, bool typed_ahead,
                             int signal_at_prompt = 0,
                             const std::function<void(int)>& after_keys = nullptr) {
    int master = -1;
    pid_t helper = forkpty(&master, nullptr, nullptr, nullptr);
    if (helper == 0) terminal_helper(s, signal_at_prompt);
    terminal_run run;
    if (helper < 0) {
        run.timed_out = true;
        return run;
    }
    bool sent = false;
    bool after_keys_called = false;
    if (typed_ahead) sent = write(master, keys.data(), keys.size()) == ssize_t(keys.size());
    std::string raw;
    double deadline = now() + 60;
    for (;;) {
        if (now() > deadline) {
            run.timed_out = true;
            kill(-helper, SIGKILL);
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;  // the terminal is closed: the helper has ended
            raw.append(buffer, got);
        }
        if (!sent && without_cr(raw).find(prompt_end) != std::string::npos &&
            terminal_is_raw(master))
            sent = write(master, keys.data(), keys.size()) == ssize_t(keys.size());
        if (sent && after_keys && !after_keys_called) {
            after_keys(master);
            after_keys_called = true;
        }
    }
    waitpid(helper, nullptr, 0);
    close(master);
    run.screen = without_cr(raw);
    size_t report = run.screen.find("@@status=");
    if (report != std::string::npos) run.report = run.screen.substr(report);
    return run;
}

// The sample list of docs/format.md.
const std::string sample_list =
    "KILO @ HUB1\r\nECHO @ HUB2\r\nTANGO @ HUB1\r\nECHO @ HUB3\r\nGOLF @ HUB1\r\nTANGO @ HUB1\r\n";

TEST(RawKey, YWithoutEnterContinuesWithoutEcho) {
    for (const char* key : {"Y", "y"}) {
        station s;
        write_file(s.list_path(), sample_list);
        terminal_run run = run_on_terminal(s, key, false);
        ASSERT_FALSE(run.timed_out) << "no raw key read: " << shown(run.screen);
        EXPECT_TRUE(run.has("status=0 ")) << run.report;
        EXPECT_TRUE(run.has("settings=kept")) << run.report;
        EXPECT_TRUE(run.has("left=@@")) << run.report;
        std::string after = run.after_prompt();
        EXPECT_EQ(0u, after.find("UNORDERING KORVALD.HBB....\n")) << "echo? " << shown(after);
        EXPECT_NE(std::string::npos, after.find("Done, 4 record written\n\n"));
        EXPECT_EQ(92u, read_file(s.tree_path()).size());
    }
}

TEST(RawKey, KeyTypedAheadAnswersThePrompt) {
    station s;
    write_file(s.list_path(), sample_list);
    terminal_run run = run_on_terminal(s, "Y", true);
    ASSERT_FALSE(run.timed_out) << "typed-ahead key lost: " << shown(run.screen);
    EXPECT_TRUE(run.has("status=0 ")) << run.report;
    EXPECT_TRUE(run.has("settings=kept")) << run.report;
    EXPECT_NE(std::string::npos, run.screen.find("Done, 4 record written\n\n"));
}

TEST(RawKey, SettingsAreRestoredAfterAFailure) {
    station s;  // no list
    terminal_run run = run_on_terminal(s, "Y", false);
    ASSERT_FALSE(run.timed_out) << shown(run.screen);
    EXPECT_TRUE(run.has("status=256 ")) << run.report;  // exit code 1
    EXPECT_TRUE(run.has("settings=kept")) << run.report;
    EXPECT_NE(std::string::npos, run.after_prompt().find("Unable to open KORVALD.HBB file.\n"));
}

// A terminal has no extended keys: its NUL (Ctrl-Space) is one key, not Y,
// and the key after it is left unread.
TEST(RawKey, NulIsOneKeyThatIsNotY) {
    station s;
    write_file(s.list_path(), sample_list);
    terminal_run run = run_on_terminal(s, std::string("\0y", 2), false);
    ASSERT_FALSE(run.timed_out) << shown(run.screen);
    EXPECT_TRUE(run.has("status=0 ")) << run.report;
    EXPECT_TRUE(run.has("settings=kept")) << run.report;
    EXPECT_TRUE(run.has("left=79@@")) << "the y after the NUL must stay unread: " << run.report;
    EXPECT_EQ("", shown(run.after_prompt()));
    EXPECT_EQ(sample_list, read_file(s.list_path()));
}

// A signal that ends veltrim while it waits for its key puts the terminal
// back first, and veltrim then dies by that signal.
TEST(RawKey, SettingsAreRestoredWhenASignalEndsTheWait) {
    for (int sig : ending_signals()) {
        SCOPED_TRACE(strsignal(sig));
        station s;
        write_file(s.list_path(), sample_list);
        terminal_run run = run_on_terminal(s, "", false, sig);
        ASSERT_FALSE(run.timed_out) << shown(run.screen);
        int status = -1;
        sscanf(run.report.c_str(), "@@status=%d", &status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << run.report;
        EXPECT_TRUE(run.has("settings=kept")) << run.report;
        EXPECT_EQ(sample_list, read_file(s.list_path()));
    }
}

// Once the key is read the terminal is as it was: what the operator types
// during the run is echoed, and Ctrl-C stops the run, which leaves the list
// and the tree as they were.  A reader holding the tree keeps the run
// waiting (up to five seconds) so that the Ctrl-C comes during it.
TEST(RawKey, CtrlCDuringTheRunStopsIt) {
    station s;
    write_file(s.list_path(), sample_list);
    ASSERT_TRUE(run(s).exited_with(0));
    const std::string tree = read_file(s.tree_path());
    write_file(s.list_path(), sample_list);
    int reader = open(s.tree_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(0, flock(reader, LOCK_SH | LOCK_NB));
    bool cooked = false;
    terminal_run run = run_on_terminal(s, "Y", false, 0, [&](int master) {
        double give_up = now() + 3;
        while (terminal_is_raw(master) && now() < give_up) usleep(1000);
        cooked = !terminal_is_raw(master);
        ssize_t sent = write(master, "\x03", 1);
        (void)sent;
    });
    close(reader);
    ASSERT_FALSE(run.timed_out) << shown(run.screen);
    EXPECT_TRUE(cooked) << "the terminal stayed raw after the key";
    int status = -1;
    sscanf(run.report.c_str(), "@@status=%d", &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << run.report;
    EXPECT_TRUE(run.has("settings=kept")) << run.report;
    EXPECT_EQ(sample_list, read_file(s.list_path()));
    EXPECT_EQ(tree, read_file(s.tree_path()));
}

struct refusal {
    const char* name;
    std::string keys;
};

void PrintTo(const refusal& key, std::ostream* os) { *os << key.name; }

class RawKeyRefusal : public ::testing::TestWithParam<refusal> {};

TEST_P(RawKeyRefusal, EndsAtOnceWithNothingLeftToRead) {
    station s;
    write_file(s.list_path(), sample_list);
    terminal_run run = run_on_terminal(s, GetParam().keys, false);
    ASSERT_FALSE(run.timed_out) << "veltrim did not end: " << shown(run.screen);
    EXPECT_TRUE(run.has("status=0 "))
        << "exit 0 expected (0 = exit code 0, other = signal): " << run.report;
    EXPECT_TRUE(run.has("settings=kept")) << run.report;
    EXPECT_TRUE(run.has("left=@@")) << "part of the key left unread: " << run.report;
    EXPECT_EQ("", shown(run.after_prompt())) << "nothing may be shown after the prompt";
    EXPECT_EQ(sample_list, read_file(s.list_path()));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB"}), names_in(s.system));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RawKeyRefusal,
    ::testing::Values(refusal{"n", "n"}, refusal{"enter", "\r"}, refusal{"ctrl_c", "\x03"},
                      refusal{"ctrl_backslash", "\x1c"}, refusal{"ctrl_z", "\x1a"},
                      refusal{"ctrl_d", "\x04"}, refusal{"escape", "\x1b"},
                      refusal{"cursor_up", "\x1b[A"}, refusal{"cursor_up_ss3", "\x1bOA"},
                      refusal{"f1", "\x1bOP"}, refusal{"f5", "\x1b[15~"},
                      refusal{"ctrl_right", "\x1b[1;5C"}, refusal{"delete", "\x1b[3~"}),
    [](const ::testing::TestParamInfo<refusal>& info) { return std::string(info.param.name); });

}  // namespace
