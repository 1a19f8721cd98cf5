// libFuzzer entry of the map fuzzer: each input is a sequence of host actions (see
// map_driver.h). A crash, a sanitizer report, a hang or a platform object left alive after
// the teardown is a finding.
#include "map_driver.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gdm_fuzz::RunResult result = gdm_fuzz::RunInput(data, size);
    if (!result.Clean()) {
        std::fprintf(stderr, "after %d actions: live objects %ld -> %ld, COM apartment %d -> %d\n",
                     result.actions, result.liveBefore, result.liveAfter, result.comBefore,
                     result.comAfter);
        std::abort();
    }
    return 0;
}
