// Work shared between threads, for the index's build and the defect layer's: the calling
// thread takes a part, a thread of its own each of the others, and every call returns with
// all of it done. The workers call nothing of the platform.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace defect_threads {

// Runs work(k) for k in [0, nCount): k = 0 on the calling thread, the others each on a
// thread of its own, or on the calling thread when one cannot be started; returns once all
// are done, and rethrows the first exception any of them threw.
template <class Work> void RunShared(int nCount, const Work& work) {
    std::vector<std::exception_ptr> vecError(static_cast<size_t>(nCount));
    const auto run = [&](int k) {
        try {
            work(k);
        } catch (...) {
            vecError[static_cast<size_t>(k)] = std::current_exception();
        }
    };
    std::vector<std::thread> vecThread;
    std::vector<int> vecLeft;
    vecThread.reserve(static_cast<size_t>(nCount));
    for (int k = 1; k < nCount; ++k) {
        try {
            vecThread.emplace_back(run, k);
        } catch (const std::system_error&) {
            vecLeft.push_back(k);
        }
    }
    run(0);
    for (int k : vecLeft)
        run(k);
    for (std::thread& t : vecThread)
        t.join();
    for (const std::exception_ptr& pError : vecError)
        if (pError)
            std::rethrow_exception(pError);
}

} // namespace defect_threads
