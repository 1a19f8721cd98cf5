// What the robustness suites add to the test support (support/map.h): a hang guard, and a
// fixture that also checks the COM apartment count.
#pragma once

#include "support/map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gdm_robust {

// The opened-up control, host windows, frame comparison and journal helpers.
using namespace gdm_test;

// Aborts the process with a message when the scope it guards runs longer than the given
// time. It detects hangs (a paint that never ends), not slowness: the bound is far above
// any sane duration, also under the sanitizers.
class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watch;
};

// Starts each test from a clean seam state and checks at its end that every platform
// object the test made is gone and the COM apartment count is back where it started.
class RobustnessTest : public MapTest {
protected:
    void SetUp() override;
    void TearDown() override;

    int m_comAtStart = 0;
};

} // namespace gdm_robust
