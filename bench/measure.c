// SPDX-License-Identifier: MIT
/* Runs one program and reports its wall time, cpu time and peak resident
 * memory.  A child forked from a large process (the Python benchmark
 * script) would inherit that process's peak in its maxrss, so the
 * benchmark starts veltrim through this small launcher instead.
 *
 *   measure [--io] KEY_FILE OUT_FILE DIR PROGRAM [ARG...]
 *
 * prints "wall_seconds cpu_seconds maxrss_kib exit_code" on standard output
 * (exit_code is 128 + the signal when the program was killed).  With --io
 * it adds "write_bytes cancelled_write_bytes" from the child's /proc/PID/io,
 * read while the ended child is not yet reaped: the bytes it made the
 * device write, and those of files removed before they were written. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The two figures of /proc/PID/io, or -1 where they cannot be read. */
static void device_writes(pid_t child, long long* written, long long* cancelled) {
    char path[64];
    char line[128];
    *written = *cancelled = -1;
    snprintf(path, sizeof path, "/proc/%d/io", (int)child);
    FILE* io = fopen(path, "r");
    if (io == NULL) return;
    while (fgets(line, sizeof line, io) != NULL) {
        sscanf(line, "write_bytes: %lld", written);
        sscanf(line, "cancelled_write_bytes: %lld", cancelled);
    }
    fclose(io);
}

int main(int argc, char** argv) {
    int with_io = argc > 1 && strcmp(argv[1], "--io") == 0;
    if (with_io) {
        --argc;
        ++argv;
    }
    if (argc < 5) {
        fprintf(stderr, "usage: measure [--io] KEY_FILE OUT_FILE DIR PROGRAM [ARG...]\n");
        return 2;
    }
    int key = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (key < 0 || out < 0) {
        perror("measure");
        return 2;
    }
    double start = seconds();
    pid_t child = fork();
    if (child == 0) {
        dup2(key, 0);
        dup2(out, 1);
        if (chdir(argv[3]) != 0) _exit(126);
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    long long written = -1;
    long long cancelled = -1;
    if (with_io) {
        siginfo_t ended;
        waitid(P_PID, child, &ended, WEXITED | WNOWAIT);
        device_writes(child, &written, &cancelled);
    }
    wait4(child, &status, 0, &usage);
    double wall = seconds() - start;
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%.6f %.6f %ld %d", wall, cpu, usage.ru_maxrss, code);
    if (with_io) printf(" %lld %lld", written, cancelled);
    printf("\n");
    return 0;
}
