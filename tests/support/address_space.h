// The address space a test process maps, for the tests that run a child under a real limit
// of it (setrlimit RLIMIT_AS): the limit is set a known headroom above what the child maps
// already. Under AddressSanitizer the shadow memory makes such limits meaningless, so those
// tests skip themselves when GDM_TEST_SANITIZED is 1.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define GDM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GDM_TEST_SANITIZED 1
#endif
#endif
#ifndef GDM_TEST_SANITIZED
#define GDM_TEST_SANITIZED 0
#endif

namespace gdm_test {

// The address space this process maps now, in bytes (0 when it cannot be read).
inline size_t MappedBytes() {
    size_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace gdm_test
