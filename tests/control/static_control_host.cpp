// A host whose control has static storage duration and is made on a thread that already
// belongs to the multithreaded apartment, as a host with a global map object and its own
// COM set-up has it. What it checks happens as the process exits, after main returns, so
// the lifecycle tests run it as a child process: it exits 0 when the control left the
// host's apartment alone, 3 when it did not, and a sanitizer's report (the sanitizer build
// runs it too) fails it otherwise.
#include <GlassDefectMap.h>
#include <objbase.h>
#include <platform/testing.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Enters the multithreaded apartment before the control is made, and after the control is
// gone checks that the apartment is still the host's.
struct HostApartment {
    HostApartment() { CoInitializeEx(NULL, COINIT_MULTITHREADED); }
    ~HostApartment() {
        const int nCount = platform::testing::ComInitCount();
        CoUninitialize();
        if (nCount != 1) {
            std::fprintf(stderr, "the control changed the host's apartment count to %d\n", nCount);
            std::_Exit(3);
        }
    }
};

// Objects of one file are made in the order they are defined and destroyed in reverse, so
// the apartment outlives the control at both ends.
HostApartment g_apartment;
CGlassDefectMap g_map;

} // namespace

int main() {
    return 0;
}
