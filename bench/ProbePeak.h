#pragma once
// The probes' half of the process benchmarks (bench/ProcessBench.h): a probe
// reports its peak resident memory before it leaves.

#include <cstdlib>
#include <fstream>
#include <string>

namespace procbench {

// Where a probe writes its peak memory before it leaves (environment name).
constexpr const char* kPeakFileVar = "QUORVEL_PROBE_PEAK";

// The probe's side: writes this process's VmHWM (kB) into the file named by
// kPeakFileVar, when it is set.
inline void WritePeakMemory() {
    const char* target = std::getenv(kPeakFileVar);
    if (!target)
        return;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) {
            std::ofstream(target) << std::stod(line.substr(6)) << "\n";
            return;
        }
}

}  // namespace procbench
