// Station directories and runs of the real veltrim.
#include "station_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t output_kept = 4 * 1024 * 1024;

std::string make_directory_under(const std::string& parent) {
    std::string dir = parent;
    const char* chosen = getenv("RELIABILITY_DIR");
    if (dir.empty() && chosen != nullptr && chosen[0] != 0) dir = chosen;
    if (dir.empty() && access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
    const char* tmpdir = getenv("TMPDIR");
    if (dir.empty() && tmpdir != nullptr && tmpdir[0] != 0) dir = tmpdir;
    if (dir.empty()) dir = "/tmp";
    std::string pattern = dir + "/veltrim-rel-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) return "";
    return name.data();
}

std::string tail_of(const std::string& path, uint64_t* size) {
    struct stat facts;
    *size = stat(path.c_str(), &facts) == 0 ? uint64_t(facts.st_size) : 0;
    std::ifstream in(path, std::ios::binary);
    if (*size > output_kept) in.seekg(std::streamoff(*size - output_kept));
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

[[noreturn]] void start_child(const station_dir& station, const run_options& options,
                              const std::string& key_path, const std::string& out_path,
                              const std::string& err_path) {
    if (chdir(station.root.c_str()) != 0) _exit(126);
    int in = open(key_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("TMPDIR", station.tmp.c_str(), 1);
    for (const std::string& pair : options.env) putenv(strdup(pair.c_str()));
    // A statically linked veltrim cannot take the shim: its twin linked
    // against the shared C library, built from the same objects, can.
    const char* program = VELTRIM_PATH;
    if (options.kill_after_calls > 0 || options.count_calls) {
        program = PRELOADABLE_VELTRIM_PATH;
        setenv("LD_PRELOAD", KILL_SHIM_PATH, 1);
        std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        setenv("VELTRIM_KILL_AFTER", std::to_string(options.kill_after_calls).c_str(), 1);
        if (options.count_calls) {
            setenv("VELTRIM_COUNT_FILE", (station.control + "/calls").c_str(), 1);
            setenv("VELTRIM_CALL_LOG", (station.control + "/call_log").c_str(), 1);
        }
    }
    if (!options.preload.empty()) {
        program = PRELOADABLE_VELTRIM_PATH;
        setenv("LD_PRELOAD", options.preload.c_str(), 1);
        std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
    }
    // The alarm outlives exec: a run that hangs is ended by SIGALRM.
    alarm(options.timeout_seconds);
    execl(program, "veltrim", (char*)nullptr);
    _exit(127);
}

}  // namespace

station_dir::station_dir(const std::string& parent) {
    base = make_directory_under(parent);
    root = base + "/station";
    system = root + "/SYSTEM";
    tmp = base + "/tmp";
    mkdir(root.c_str(), 0755);
    mkdir(system.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    control = make_directory_under("");
}

station_dir::~station_dir() {
    if (!base.empty()) remove_all(base);
    if (!control.empty()) remove_all(control);
}

void station_dir::put_list(const std::string& bytes) const {
    write_bytes(list_path(), bytes);
}

void station_dir::put_tree(const std::string& bytes) const {
    write_bytes(tree_path(), bytes);
}

bool file_exists(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return names;
    while (struct dirent* e = readdir(listing)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

void remove_all(const std::string& path) {
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0) return;
    if (S_ISDIR(facts.st_mode)) {
        for (const std::string& name : names_in(path)) remove_all(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

run_result run_veltrim(const station_dir& station, const run_options& options) {
    std::string key_path = station.control + "/key";
    std::string out_path = station.control + "/stdout";
    std::string err_path = station.control + "/stderr";
    write_bytes(key_path, options.key);
    unlink((station.control + "/calls").c_str());
    run_result result;
    pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) start_child(station, options, key_path, out_path, err_path);
    if (options.kill_after_microseconds >= 0) {
        usleep(useconds_t(options.kill_after_microseconds));
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.hung = result.signal == SIGALRM;
    }
    result.output = tail_of(out_path, &result.output_size);
    result.error_output = file_bytes(err_path);
    if (options.count_calls) {
        std::string calls = file_bytes(station.control + "/calls");
        if (!calls.empty()) result.calls = atol(calls.c_str());
        std::istringstream names(file_bytes(station.control + "/call_log"));
        for (std::string name; std::getline(names, name);) result.call_names.push_back(name);
        unlink((station.control + "/calls").c_str());
        unlink((station.control + "/call_log").c_str());
    }
    unlink(key_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return result;
}
