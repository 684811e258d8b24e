/* Times two commands side by side: run i of the first, then run i of the
 * second, each into a fresh empty machine folder, so that a load that comes
 * and goes on the machine falls on both alike. Only the child's life (fork,
 * exec, exit) is timed; making and removing the folders is not.
 *   paired_time N WORKDIR -- COMMAND_A... -- COMMAND_B...
 * "{}" in a command is replaced by the fresh folder, which is also passed as
 * ZRN_APPDATADIR. Prints one line per command: the median wall time with its
 * quartiles and the median CPU time (user and system), in microseconds; then
 * the ratios of the medians, A over B. On a loaded machine the wall time
 * mostly measures waiting for a core; the CPU time does not. */
#define _GNU_SOURCE
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st, (void)flag, (void)ftw;
    return remove(path);
}

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

/* One timed run of argv (with {} replaced) into a fresh folder; -1 on
 * failure. The child's CPU time goes to *cpu. */
static double run_once(char **argv, int argc, const char *folder, double *cpu) {
    nftw(folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (mkdir(folder, 0755) != 0) return -1;
    char *args[64];
    for (int i = 0; i < argc && i < 63; ++i) args[i] = strcmp(argv[i], "{}") == 0 ? (char *)folder : argv[i];
    args[argc < 63 ? argc : 63] = NULL;
    double start = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ZRN_APPDATADIR", folder, 1);
        execv(args[0], args);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    double elapsed = now_us() - start;
    *cpu = usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 + usage.ru_stime.tv_usec;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

static int compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
    if (argc < 6 || strcmp(argv[3], "--") != 0) {
        fprintf(stderr, "usage: paired_time N WORKDIR -- COMMAND_A... -- COMMAND_B...\n");
        return 2;
    }
    int n = atoi(argv[1]);
    char folder[4096];
    snprintf(folder, sizeof(folder), "%s/appdata", argv[2]);
    char **a = argv + 4;
    int na = 0;
    while (a + na < argv + argc && strcmp(a[na], "--") != 0) ++na;
    if (a + na >= argv + argc || n < 1) {
        fprintf(stderr, "paired_time: the second command is missing\n");
        return 2;
    }
    char **b = a + na + 1;
    int nb = (int)(argv + argc - b);
    double *ta = calloc((size_t)n, sizeof(double)), *tb = calloc((size_t)n, sizeof(double));
    double *ca = calloc((size_t)n, sizeof(double)), *cb = calloc((size_t)n, sizeof(double));
    if (!ta || !tb || !ca || !cb || nb < 1) return 2;
    for (int i = 0; i < n; ++i) {
        ta[i] = run_once(a, na, folder, &ca[i]);
        tb[i] = run_once(b, nb, folder, &cb[i]);
        if (ta[i] < 0 || tb[i] < 0) {
            fprintf(stderr, "paired_time: run %d failed (%s)\n", i, ta[i] < 0 ? a[0] : b[0]);
            return 1;
        }
    }
    nftw(folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    qsort(ta, (size_t)n, sizeof(double), compare);
    qsort(tb, (size_t)n, sizeof(double), compare);
    qsort(ca, (size_t)n, sizeof(double), compare);
    qsort(cb, (size_t)n, sizeof(double), compare);
    printf("%s wall_us %.1f q1 %.1f q3 %.1f cpu_us %.1f\n", a[0], ta[n / 2], ta[n / 4], ta[3 * n / 4], ca[n / 2]);
    printf("%s wall_us %.1f q1 %.1f q3 %.1f cpu_us %.1f\n", b[0], tb[n / 2], tb[n / 4], tb[3 * n / 4], cb[n / 2]);
    printf("ratio wall %.2f cpu %.2f\n", ta[n / 2] / tb[n / 2], cb[n / 2] > 0 ? ca[n / 2] / cb[n / 2] : 0.0);
    return 0;
}
