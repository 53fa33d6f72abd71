// Throw-away station directories and runs of the built veltrim in them.
#include "station.h"

#include <dirent.h>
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
#include <stdexcept>

#ifndef VELTRIM_PATH
#error "VELTRIM_PATH must name the built veltrim"
#endif

namespace e2e {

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
    while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    close(fd);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) throw std::runtime_error("cannot write " + path);
        done += put;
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

std::string shown(const std::string& bytes) {
    std::string text;
    char code[8];
    for (unsigned char byte : bytes) {
        if (byte == '\r') text += "\\r";
        else if (byte == '\n') text += "\\n";
        else if (byte == '\\') text += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F) text += static_cast<char>(byte);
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
           ")\n  expected: ..." + shown(expected.substr(from, 100)) +
           "\n  actual:   ..." + shown(actual.substr(from, 100));
}

// ---- A station -----------------------------------------------------------------

static std::string make_temp_dir() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltrim-e2e-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make " + pattern);
    chmod(pattern.c_str(), 0755);
    return pattern;
}

station::station(bool with_system)
    : base(make_temp_dir()), root(base + "/station"), system(root + "/SYSTEM"),
      tmp(base + "/tmp") {
    mkdir(root.c_str(), 0755);
    mkdir(tmp.c_str(), 0777);
    chmod(tmp.c_str(), 01777);
    if (with_system) mkdir(system.c_str(), 0755);
}

station::~station() { remove_tree(base); }

// ---- Runs --------------------------------------------------------------------------

bool run_result::exited(int code) const {
    return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

const char* veltrim_path() { return VELTRIM_PATH; }

static int key_file(const std::string& key) {
    int fd = memfd_create("key", 0);
    if (fd < 0 || write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        throw std::runtime_error("cannot make the key file");
    lseek(fd, 0, SEEK_SET);
    return fd;
}

[[noreturn]] static void start_child(const run_options& options, int key, int out, int err) {
    dup2(key, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    for (int fd : options.closed) close(fd);
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const std::string& setting : options.env) putenv(strdup(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& word : options.prefix) argv.push_back(strdup(word.c_str()));
    argv.push_back(strdup(options.program.empty() ? VELTRIM_PATH : options.program.c_str()));
    for (const std::string& word : options.args) argv.push_back(strdup(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

static double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Reads both pipes to their end, or until the time is up.
static bool collect(int out, int err, const run_options& options, run_result& result,
                    double deadline) {
    bool paused = options.pause_at.empty();
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_pipes = 2;
    char buffer[65536];
    while (open_pipes > 0) {
        int left = static_cast<int>((deadline - now()) * 1000);
        if (left <= 0 || poll(fds, 2, left) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, got);
                if (!paused && result.out.find(options.pause_at) != std::string::npos) {
                    paused = true;
                    options.at_pause();
                }
            } else {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    return true;
}

run_result run_veltrim(const run_options& options) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    int key = key_file(options.key);
    pid_t child = fork();
    if (child == 0) start_child(options, key, out[1], err[1]);
    close(key);
    close(out[1]);
    close(err[1]);
    if (options.at_start) options.at_start(child);
    run_result result;
    result.timed_out = !collect(out[0], err[0], options, result, now() + options.timeout_seconds);
    if (result.timed_out) kill(child, SIGKILL);
    wait4(child, &result.status, 0, &result.usage);
    close(out[0]);
    close(err[0]);
    return result;
}

}  // namespace e2e
