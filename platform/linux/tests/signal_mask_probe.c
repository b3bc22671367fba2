/* Loaded into quavers (LD_PRELOAD) by the program tests: its initialiser,
   which runs before main and with the libraries' own, writes to the file
   that QUAVERS_MASK_PROBE names whether SIGTERM is blocked by then. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void Probe(void) {
    const char* path = getenv("QUAVERS_MASK_PROBE");
    if (!path) return;
    sigset_t mask;
    sigprocmask(SIG_BLOCK, NULL, &mask);
    FILE* file = fopen(path, "w");
    if (!file) return;
    fputs(sigismember(&mask, SIGTERM) == 1 ? "blocked\n" : "open\n", file);
    fclose(file);
}
