// Threads and processes: the process's affinity as GetProcessAffinityMask reports it follows
// what the kernel lets the process run on (taskset, or an affinity set by the process),
// not the count of processors the machine has.
#include <windows.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <bitset>

namespace {

int CountOf(DWORD_PTR mask) {
    return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(mask).count());
}

TEST(ThreadTest, ProcessAffinityFollowsTheKernelsAffinity) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);

    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process & ~system, DWORD_PTR(0)) << "the process's processors are the system's";
    EXPECT_EQ(CountOf(process), (std::min)(CPU_COUNT(&before), 64));

    // Narrowed to one processor (the first it may run on), the mask is that processor alone,
    // whatever std::thread::hardware_concurrency says.
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    DWORD_PTR narrowed = 0, narrowedSystem = 0;
    const BOOL ok = GetProcessAffinityMask(GetCurrentProcess(), &narrowed, &narrowedSystem);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(narrowed, DWORD_PTR(1) << first);
    EXPECT_EQ(narrowedSystem, system);
}

TEST(ThreadTest, ProcessAffinityRefusesOtherHandlesAndMissingOutputs) {
    DWORD_PTR process = 7, system = 7;
    const struct {
        const char* name;
        HANDLE handle;
        PDWORD_PTR process, system;
        DWORD error;
    } cases[] = {
        {"null handle", nullptr, &process, &system, ERROR_INVALID_HANDLE},
        {"another handle", reinterpret_cast<HANDLE>(INT_PTR(1234)), &process, &system,
         ERROR_INVALID_HANDLE},
        {"no process mask", GetCurrentProcess(), nullptr, &system, ERROR_INVALID_PARAMETER},
        {"no system mask", GetCurrentProcess(), &process, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(GetProcessAffinityMask(c.handle, c.process, c.system));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(process, DWORD_PTR(7));
    EXPECT_EQ(system, DWORD_PTR(7));
}

} // namespace
