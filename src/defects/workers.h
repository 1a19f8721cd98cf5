// Work shared between threads, for the index's build and the defect layer's: the calling
// thread takes a part, a thread of its own each of the others, and every call returns with
// all of it done. The workers call nothing of the platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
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

// Lists of this many elements or more are copied or counted by chunks on several threads:
// below it a thread's start costs more than its share.
const size_t kSharedPassLeast = size_t(1) << 21;
// Threads such a pass takes at the most: beyond four, memory is what they wait for.
const int kMostPassThreads = 4;

// The threads a pass over nCount elements takes, of the nThreads it may.
inline int PassThreads(size_t nCount, int nThreads) {
    return nCount < kSharedPassLeast ? 1 : (std::max)(1, (std::min)(nThreads, kMostPassThreads));
}

// An allocator whose vectors leave elements of a trivially copyable type unwritten when
// they grow by resize, for storage that is written whole afterwards (by threads, each its
// own part): clearing a few hundred megabytes on one thread first would cost about as much
// as the work itself.
template <class T> class UnclearedAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind {
        typedef UnclearedAllocator<U> other;
    };
    UnclearedAllocator() noexcept {}
    template <class U> UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        if (!(std::is_trivially_copyable<U>::value && std::is_trivially_destructible<U>::value))
            ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T, class U>
bool operator==(const UnclearedAllocator<T>&, const UnclearedAllocator<U>&) noexcept {
    return true;
}
template <class T, class U>
bool operator!=(const UnclearedAllocator<T>&, const UnclearedAllocator<U>&) noexcept {
    return false;
}
template <class T> using UnclearedVector = std::vector<T, UnclearedAllocator<T>>;

// Copies nCount trivially copyable elements from pFrom to pTo, by chunks on up to nThreads
// threads when they are many.
template <class T> void CopyShared(const T* pFrom, size_t nCount, T* pTo, int nThreads) {
    if (nCount == 0)
        return;
    const int nChunks = PassThreads(nCount, nThreads);
    RunShared(nChunks, [&](int k) {
        const size_t i0 = nCount * static_cast<size_t>(k) / static_cast<size_t>(nChunks);
        const size_t i1 = nCount * static_cast<size_t>(k + 1) / static_cast<size_t>(nChunks);
        std::memcpy(pTo + i0, pFrom + i0, (i1 - i0) * sizeof(T));
    });
}

} // namespace defect_threads
