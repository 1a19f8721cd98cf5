// Journal, fault injection and live-object counts shared by the whole platform layer.
#include <platform/testing.h>

#include "common/seam.h"
#include "d2d/d2d_private.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::seam {

std::atomic<bool> g_journalOn{false};
std::atomic<int> g_faultsArmed{0};
std::atomic<bool> g_targetsStartAliased{false};
std::atomic<bool> g_targetsFlat{false};

namespace {

struct ArmedFault {
    int nth;  // 0: every call; otherwise the call number (counted from arming) that fails
    int seen; // calls since arming
    long hr;
};

struct State {
    std::mutex mutex;
    std::vector<testing::Call> journal;
    std::map<std::string, ArmedFault> faults;
    std::map<std::string, long> counts;
    // Operation names are mostly string literals: the cache finds a name's counter by the
    // name's address, without building a string, on the path every platform call takes.
    // An entry holds the counter's own name too, so that a reused address (a name that
    // was not a literal) is recognised and looked up again.
    std::unordered_map<const char*, std::map<std::string, long>::value_type*> countByAddress;
    std::map<std::string, long> live;
    // The same cache for the live-object counts, which every object creation and final
    // release updates.
    std::unordered_map<const char*, std::map<std::string, long>::value_type*> liveByAddress;
    long liveTotal = 0;
};

State& state() {
    // Never destroyed, so that objects released during static destruction can still
    // count themselves out.
    static State* s = new State;
    return *s;
}

// The counter of `name` in `counts`, found through `cache` by the name's address.
long& CounterOf(std::map<std::string, long>& counts,
                std::unordered_map<const char*, std::map<std::string, long>::value_type*>& cache,
                const char* name) {
    auto*& counter = cache[name];
    if (!counter || counter->first != name)
        counter = &*counts.try_emplace(name, 0).first;
    return counter->second;
}

} // namespace

long Fault(const char* op) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++CounterOf(s.counts, s.countByAddress, op);
    if (g_faultsArmed.load(std::memory_order_relaxed) == 0)
        return 0;
    auto it = s.faults.find(op);
    if (it == s.faults.end())
        return 0;
    ArmedFault& f = it->second;
    ++f.seen;
    if (f.nth == 0)
        return f.hr;
    if (f.seen == f.nth) {
        long hr = f.hr;
        s.faults.erase(it);
        g_faultsArmed.store(static_cast<int>(s.faults.size()));
        return hr;
    }
    return 0;
}

void Record(const char* op, const void* object, long result, std::initializer_list<double> values,
            std::string text) {
    if (!JournalOn())
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.push_back(
        testing::Call{op, object, result, std::vector<double>(values), std::move(text)});
}

void Record(const char* op, const void* object, long result, std::vector<double>&& values,
            std::string&& text) {
    if (!JournalOn())
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.push_back(testing::Call{op, object, result, std::move(values), std::move(text)});
}

Entry& Entry::Notef(const char* format, ...) {
    if (!m_journal)
        return *this;
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        m_text.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    return *this;
}

void ObjectBorn(const char* name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++CounterOf(s.live, s.liveByAddress, name);
    ++s.liveTotal;
}

void ObjectDied(const char* name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    --CounterOf(s.live, s.liveByAddress, name);
    --s.liveTotal;
}

int& ThreadComInitCount() {
    thread_local int count = 0;
    return count;
}

} // namespace platform::seam

namespace platform::testing {

void StartJournal() {
    auto& s = seam::state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.journal.clear();
    }
    seam::g_journalOn = true;
}

void StopJournal() {
    seam::g_journalOn = false;
}

void ClearJournal() {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.clear();
}

std::vector<Call> Journal() {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.journal;
}

std::vector<std::string> JournalOps() {
    std::vector<std::string> ops;
    for (const Call& c : Journal())
        ops.push_back(c.op);
    return ops;
}

void FailCall(const char* operation, int nth, long hr) {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faults[operation] = seam::ArmedFault{nth < 0 ? 0 : nth, 0, hr};
    seam::g_faultsArmed.store(static_cast<int>(s.faults.size()));
}

void ClearFaults() {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faults.clear();
    seam::g_faultsArmed.store(0);
}

long CallCount(const char* operation) {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.counts.find(operation);
    return it == s.counts.end() ? 0 : it->second;
}

void ResetCallCounts() {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Zeroed rather than erased, so that the cached counters stay valid.
    for (auto& entry : s.counts)
        entry.second = 0;
}

long LiveObjectCount() {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.liveTotal;
}

long LiveObjectCount(const char* interfaceName) {
    auto& s = seam::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.live.find(interfaceName);
    return it == s.live.end() ? 0 : it->second;
}

int ComInitCount() {
    return seam::ThreadComInitCount();
}

void StartTargetsAliased(bool aliased) {
    seam::g_targetsStartAliased = aliased;
}

void StoreTargetsFlat(bool flat) {
    seam::g_targetsFlat = flat;
}

BitmapStorage DescribeBitmap(ID2D1Bitmap* bitmap) {
    BitmapStorage storage;
    auto* ours = dynamic_cast<d2d::Bitmap*>(bitmap);
    if (!ours || !ours->tiles())
        return storage;
    const d2d::TileStore& t = *ours->tiles();
    storage.tiled = true;
    storage.pixelTiles = t.pixelTiles();
    storage.uniformTiles = t.uniformTiles();
    storage.emptyTiles = t.columns() * t.rows() - t.pixelTiles() - t.uniformTiles();
    for (int r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < t.columns(); ++c) {
            d2d::PixelBox valid;
            if (t.pixels(c, r, &valid))
                storage.pixelsHeld += long(valid.x1 - valid.x0) * (valid.y1 - valid.y0);
        }
    }
    return storage;
}

bool ReadBitmap(ID2D1Bitmap* bitmap, std::vector<uint32_t>& pixels, int& width, int& height) {
    auto* ours = dynamic_cast<d2d::Bitmap*>(bitmap);
    if (!ours)
        return false;
    width = ours->width();
    height = ours->height();
    try {
        pixels.assign(static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const d2d::PixelBox whole = d2d::PixelBox::Whole(width, height);
    if (ours->tiles()) {
        ours->tiles()->CopyTo(whole, reinterpret_cast<uint8_t*>(pixels.data()),
                              static_cast<size_t>(width) * 4);
        return true;
    }
    cairo_surface_t* s = ours->surface();
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width], data + y * stride,
                    static_cast<size_t>(width) * 4);
    return true;
}

} // namespace platform::testing
