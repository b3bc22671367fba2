// Writes every byte to a file descriptor, going on after interrupted
// writes. A closed or broken output (EPIPE, a hung-up terminal) ends the
// write quietly: what the show prints never changes how it ends.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <unistd.h>

inline void WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}
