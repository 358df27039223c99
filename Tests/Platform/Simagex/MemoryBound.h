#pragma once

// Proving a bound on memory in a child process: the address space is capped,
// so that a regression ends the child instead of taking the machine's memory,
// and the resident peak is measured around the work. The sanitizers reserve
// address space of their own: such tests skip under them.
#include <cstdint>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace memorybound {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM", "VmSize").
inline uint64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

// Caps the address space at what is mapped now plus `extra` bytes.
inline bool capAddressSpace(uint64_t extra)
{
    const rlimit limit {statusBytes("VmSize") + extra, statusBytes("VmSize") + extra};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Starts measuring: the resident peak is set back to what is resident now,
// which is returned.
inline uint64_t startPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// How far the resident peak rose above `start` since startPeak().
inline uint64_t peakGrowth(uint64_t start)
{
    const uint64_t peak = statusBytes("VmHWM");
    return peak > start ? peak - start : 0;
}

}  // namespace memorybound
