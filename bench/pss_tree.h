// Memory of a program with its helper processes: the sum of the proportional
// set size (Pss in /proc/PID/smaps_rollup) of a process and all its
// descendants, such as the QtWebEngine processes of the desktop program.
#pragma once
#include <cstdint>
#include <sys/types.h>

namespace halvoran::bench {

// KiB; processes that end while being read count as 0.
uint64_t PssTreeKib(pid_t root);

}  // namespace halvoran::bench
