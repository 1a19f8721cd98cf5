/*
 * Runs a watchdog thread beside a guarded scope, aborting the process on timeout, and compares COM
 * apartment counts around each test.
 */
#include "robustness_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gdm_robust {

HangGuard::HangGuard(std::string what, std::chrono::seconds limit) : m_what(std::move(what)) {
    m_watch = std::thread([this, limit] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate handles spurious wakeups and a scope that finished before this wait began.
        if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
            std::fprintf(stderr, "hang: %s did not finish within %lld s\n", m_what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    });
}

HangGuard::~HangGuard() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    // The thread uses the mutex and flag, so it must end before they are destroyed.
    m_watch.join();
}

void RobustnessTest::SetUp() {
    MapTest::SetUp();
    m_comAtStart = pt::ComInitCount();
}

void RobustnessTest::TearDown() {
    MapTest::TearDown();
    EXPECT_EQ(m_comAtStart, pt::ComInitCount()) << "COM apartment count changed";
}

} // namespace gdm_robust
