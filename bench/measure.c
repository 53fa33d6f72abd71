// SPDX-License-Identifier: MIT
/* Runs one program and reports its wall time, cpu time and peak resident
 * memory.  A child forked from a large process (the Python benchmark
 * script) would inherit that process's peak in its maxrss, so the
 * benchmark starts veltrim through this small launcher instead.
 *
 *   measure KEY_FILE OUT_FILE DIR PROGRAM [ARG...]
 *
 * prints "wall_seconds cpu_seconds maxrss_kib exit_code" on standard output
 * (exit_code is 128 + the signal when the program was killed). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: measure KEY_FILE OUT_FILE DIR PROGRAM [ARG...]\n");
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
    wait4(child, &status, 0, &usage);
    double wall = seconds() - start;
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
    return 0;
}
