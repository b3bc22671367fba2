// The process's processor time on POSIX systems (Windows has its own,
// cpu_time_windows.cpp).
#include <sys/resource.h>

#include "platform/runtime/runtime.h"

namespace runtime {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace runtime
