// SPDX-License-Identifier: MIT
// Throw-away station directories and runs of the built veltrim in them.
#include "station.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#ifndef VELTRIM_PATH
#error "VELTRIM_PATH must name the built veltrim"
#endif

// ---- Files -------------------------------------------------------------------

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string read_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(got));
    close(fd);
    return bytes;
}

std::string file_bytes(const std::string& path) {
    try {
        return read_file(path);
    } catch (const std::runtime_error&) {
        return "";
    }
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += size_t(put);
    }
    fchmod(fd, mode);
    close(fd);
}

mode_t file_mode(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    if (!folder) return names;
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    if (is_directory(path)) {
        chmod(path.c_str(), 0700);
        for (const std::string& name : names_in(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string shown(const std::string& bytes) {
    std::string text;
    char code[8];
    for (unsigned char byte : bytes) {
        if (byte == '\r')
            text += "\\r";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\\')
            text += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F)
            text += static_cast<char>(byte);
        else {
            snprintf(code, sizeof code, "\\x%02x", byte);
            text += code;
        }
    }
    return text;
}

std::string first_difference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n  expected: ..." + shown(expected.substr(from, 100)) + "\n  actual:   ..." +
           shown(actual.substr(from, 100));
}

// ---- A station -----------------------------------------------------------------

static std::string make_directory_under(const std::string& parent) {
    std::string dir = parent;
    const char* chosen = getenv("RELIABILITY_DIR");
    if (dir.empty() && chosen != nullptr && chosen[0] != 0) dir = chosen;
    if (dir.empty() && access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
    const char* tmpdir = getenv("TMPDIR");
    if (dir.empty() && tmpdir != nullptr && tmpdir[0] != 0) dir = tmpdir;
    if (dir.empty()) dir = "/tmp";
    std::string pattern = dir + "/veltrim-station-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make " + pattern);
    chmod(pattern.c_str(), 0755);
    return pattern;
}

station::station(bool with_system, const std::string& parent)
    : base(make_directory_under(parent)),
      root(base + "/station"),
      system(root + "/" + station_names::system_directory),
      tmp(base + "/tmp"),
      control(make_directory_under("")) {
    mkdir(root.c_str(), 0755);
    mkdir(tmp.c_str(), 0777);
    chmod(tmp.c_str(), 01777);
    if (with_system) mkdir(system.c_str(), 0755);
}

station::~station() {
    remove_tree(base);
    remove_tree(control);
}

void station::put_list(const std::string& bytes) const { write_file(list_path(), bytes); }

void station::put_tree(const std::string& bytes) const { write_file(tree_path(), bytes); }

// ---- Runs --------------------------------------------------------------------------

namespace {

constexpr size_t output_kept = 4 * 1024 * 1024;

int key_file(const std::string& key) {
    int fd = memfd_create("key", 0);
    if (fd < 0 || write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        throw std::runtime_error("cannot make the key file");
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// What a run's child executes, made whole before the fork: a process of
// several threads may be forked while another thread holds the allocator's
// lock, so the child may only make async-signal-safe calls (no malloc, no
// setenv) until its exec.
struct prepared_exec {
    std::string path;
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
};

// NAME=VALUE put in place of NAME's setting, as putenv would.
void set_variable(std::vector<std::string>& env, const std::string& setting) {
    size_t equals = setting.find('=');
    if (equals == std::string::npos) return;
    std::string name = setting.substr(0, equals + 1);
    for (std::string& entry : env) {
        if (entry.compare(0, name.size(), name) == 0) {
            entry = setting;
            return;
        }
    }
    env.push_back(setting);
}

std::string variable(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& entry : env) {
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    }
    return "";
}

void preload(std::vector<std::string>& env, const char* shim) {
    set_variable(env, std::string("LD_PRELOAD=") + shim);
    set_variable(env,
                 "ASAN_OPTIONS=" + variable(env, "ASAN_OPTIONS") + ":verify_asan_link_order=0");
}

// The program to start, with the shims its options ask for.  A statically
// linked veltrim cannot take a shim: its twin linked against the shared C
// library, built from the same objects, can.
const char* chosen_program(const station& where, const run_options& options,
                           std::vector<std::string>& env) {
    if (!options.program.empty()) {
        if (!options.preload.empty()) preload(env, options.preload.c_str());
        return options.program.c_str();
    }
    if (options.kill_after_calls > 0 || options.count_calls) {
        preload(env, KILL_SHIM_PATH);
        set_variable(env, "VELTRIM_KILL_AFTER=" + std::to_string(options.kill_after_calls));
        if (options.kill_signal != 0) {
            set_variable(env, "VELTRIM_KILL_SIGNAL=" + std::to_string(options.kill_signal));
        }
        if (options.count_calls) {
            set_variable(env, "VELTRIM_COUNT_FILE=" + where.control + "/calls");
            set_variable(env, "VELTRIM_CALL_LOG=" + where.control + "/call_log");
        }
        return PRELOADABLE_VELTRIM_PATH;
    }
    if (!options.preload.empty()) {
        preload(env, options.preload.c_str());
        return PRELOADABLE_VELTRIM_PATH;
    }
    return VELTRIM_PATH;
}

// A command name without a slash, looked up in the run's PATH as execvp
// would.
std::string program_path(const std::string& name, const std::vector<std::string>& env) {
    if (name.find('/') != std::string::npos) return name;
    std::istringstream dirs(variable(env, "PATH"));
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string path = (dir.empty() ? "." : dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

prepared_exec prepare_exec(const station& where, const run_options& options) {
    prepared_exec run;
    for (char** entry = environ; *entry != nullptr; ++entry) run.env.push_back(*entry);
    set_variable(run.env, "TMPDIR=" + where.tmp);
    for (const std::string& setting : options.env) set_variable(run.env, setting);
    run.args = options.prefix;
    run.args.push_back(chosen_program(where, options, run.env));
    run.args.insert(run.args.end(), options.args.begin(), options.args.end());
    run.path = program_path(run.args[0], run.env);
    for (std::string& word : run.args) run.argv.push_back(&word[0]);
    run.argv.push_back(nullptr);
    for (std::string& setting : run.env) run.envp.push_back(&setting[0]);
    run.envp.push_back(nullptr);
    return run;
}

// Async-signal-safe calls only, up to the exec.
[[noreturn]] void start_child(const station& where, const run_options& options,
                              const prepared_exec& run, int key, int out, int err) {
    dup2(key, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    for (int fd : options.closed) close(fd);
    if (chdir(where.root.c_str()) != 0) _exit(126);
    // The alarm outlives exec: a run that hangs is ended by SIGALRM.
    alarm(options.timeout_seconds);
    execve(run.path.c_str(), run.argv.data(), run.envp.data());
    _exit(127);
}

double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void keep(std::string& into, const char* bytes, size_t count) {
    into.append(bytes, count);
    if (into.size() > 2 * output_kept) into.erase(0, into.size() - output_kept);
}

// Reads both pipes to their end.  Kills the run at the moment the options
// name, and when it outlives its alarm (the alarm may be caught).
void collect(pid_t child, int out, int err, const run_options& options, run_result& result) {
    double start = now();
    double kill_at = options.kill_after_microseconds >= 0
                         ? start + double(options.kill_after_microseconds) / 1e6
                         : -1;
    double give_up = start + options.timeout_seconds + 10;
    bool paused = options.pause_at.empty();
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_pipes = 2;
    char buffer[65536];
    while (open_pipes > 0) {
        double next = kill_at >= 0 ? std::min(kill_at, give_up) : give_up;
        int left = std::max(0, int((next - now()) * 1000));
        if (poll(fds, 2, left) <= 0) {
            if (kill_at >= 0 && now() >= kill_at) {
                kill(child, SIGKILL);
                kill_at = -1;
            } else if (now() >= give_up) {
                kill(child, SIGKILL);
                result.hung = true;
                return;
            }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                size_t searched_to = result.out.size();
                keep(*into[i], buffer, size_t(got));
                if (i == 0) result.out_size += uint64_t(got);
                size_t from = searched_to > options.pause_at.size()
                                  ? searched_to - options.pause_at.size()
                                  : 0;
                if (!paused && result.out.find(options.pause_at, from) != std::string::npos) {
                    paused = true;
                    options.at_pause();
                }
            } else {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
}

void read_call_counts(const station& where, run_result& result) {
    std::string calls = file_bytes(where.control + "/calls");
    if (!calls.empty()) result.calls = atol(calls.c_str());
    std::istringstream names(file_bytes(where.control + "/call_log"));
    for (std::string name; std::getline(names, name);) result.call_names.push_back(name);
}

}  // namespace

const char* veltrim_path() { return VELTRIM_PATH; }

std::vector<int> ending_signals() {
    return {SIGHUP,  SIGINT, SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
            SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO,   SIGSYS,  SIGTRAP, SIGABRT, SIGRTMIN,  SIGRTMAX};
}

run_result run(const station& where, const std::string& program, std::vector<std::string> args,
               std::vector<std::string> env, unsigned timeout_seconds) {
    run_options options;
    options.program = program;
    options.args = std::move(args);
    options.env = std::move(env);
    options.timeout_seconds = timeout_seconds;
    return run_veltrim(where, options);
}

run_result run_veltrim(const station& where, const run_options& options) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    int key = key_file(options.key);
    unlink((where.control + "/calls").c_str());
    unlink((where.control + "/call_log").c_str());
    const prepared_exec prepared = prepare_exec(where, options);
    pid_t child = fork();
    if (child == 0) start_child(where, options, prepared, key, out[1], err[1]);
    close(key);
    close(out[1]);
    close(err[1]);
    run_result result;
    if (child < 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    if (options.at_start) options.at_start(child);
    collect(child, out[0], err[0], options, result);
    while (wait4(child, &result.status, 0, &result.usage) < 0 && errno == EINTR) {}
    close(out[0]);
    close(err[0]);
    if (WIFEXITED(result.status)) {
        result.exited = true;
        result.code = WEXITSTATUS(result.status);
    } else if (WIFSIGNALED(result.status)) {
        result.signal = WTERMSIG(result.status);
        result.hung = result.hung || result.signal == SIGALRM;
    }
    if (options.count_calls) read_call_counts(where, result);
    return result;
}
