// Journal, fault injection and live-object counts shared by the whole platform layer.
#include <platform/testing.h>

#include "common/seam.h"
#include "d2d/d2d_private.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace platform::seam {

std::atomic<bool> g_journalOn{false};
std::atomic<int> g_faultsArmed{0};
std::atomic<bool> g_targetsStartAliased{false};
std::atomic<bool> g_targetsFlat{false};
std::atomic<bool> g_clearsAtOnce{false};
std::atomic<bool> g_opaqueComposed{false};
std::atomic<long> g_opaqueCopies{0};
std::atomic<int64_t> g_drawingStop{kNoDrawingStop};

namespace {

struct ArmedFault {
    int nth;  // 0: every call; otherwise the call number (counted from arming) that fails
    int seen; // calls since arming
    long hr;
};

// Counters by name: every fallible platform call counts itself, and every object counts its
// birth and death, so finding a name's counter must cost next to nothing. Names are nearly
// always string literals: the table finds a counter by the name's address, without a lock,
// in slots that are filled once and never change; the counters themselves are atomic. A
// slot also holds the counter's own name, so that a reused address (a name that was not a
// literal) is recognised and looked up again under the lock.
class Counters {
public:
    std::atomic<long>& Of(const char* name) {
        const size_t start = (reinterpret_cast<uintptr_t>(name) >> 3) & (kSlots - 1);
        for (size_t i = 0; i < kProbes; ++i) {
            const Slot& slot = m_slots[(start + i) & (kSlots - 1)];
            const char* key = slot.key.load(std::memory_order_acquire);
            if (!key)
                break;
            if (key == name && slot.entry->first == name)
                return slot.entry->second;
        }
        return Insert(name, start);
    }

    // The counter of a name given by its text, or null when nothing counted it yet.
    std::atomic<long>* Find(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : &it->second;
    }

    void Zero() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_byName)
            entry.second.store(0, std::memory_order_relaxed);
    }

private:
    using Entry = std::map<std::string, std::atomic<long>>::value_type;
    struct Slot {
        std::atomic<const char*> key{nullptr};
        Entry* entry = nullptr; // written before `key` is published
    };
    static constexpr size_t kSlots = 4096;
    static constexpr size_t kProbes = 16;

    std::atomic<long>& Insert(const char* name, size_t start) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counting never fails the call it counts: a name that finds no memory for its
        // counter is counted on a counter of no name, which no one reads.
        Entry* found = nullptr;
        try {
            found = &*m_byName.try_emplace(name, 0).first;
        } catch (const std::bad_alloc&) {
            return m_unnamed;
        }
        Entry& entry = *found;
        // A free slot near the name's own, if any: otherwise the name is found by the map
        // alone, under the lock, every time.
        for (size_t i = 0; i < kProbes; ++i) {
            Slot& slot = m_slots[(start + i) & (kSlots - 1)];
            const char* key = slot.key.load(std::memory_order_relaxed);
            if (key == name && slot.entry == &entry)
                break;
            if (!key) {
                slot.entry = &entry;
                slot.key.store(name, std::memory_order_release);
                break;
            }
        }
        return entry.second;
    }

    std::mutex m_mutex;
    std::map<std::string, std::atomic<long>> m_byName; // nodes never move
    std::atomic<long> m_unnamed{0};
    Slot m_slots[kSlots];
};

struct State {
    std::mutex mutex;
    std::vector<testing::Call> journal;
    std::map<std::string, ArmedFault> faults;
    Counters counts;
    Counters live;
    std::atomic<long> liveTotal{0};
};

State& state() {
    // Never destroyed, so that objects released during static destruction can still
    // count themselves out.
    static State* s = new State;
    return *s;
}

} // namespace

namespace {
std::atomic<long> g_drawingCalls{0};
std::atomic<long> g_stoppedCalls{0};
} // namespace

void CountDrawing() {
    g_drawingCalls.fetch_add(1, std::memory_order_relaxed);
}

void CountStopped() {
    g_stoppedCalls.fetch_add(1, std::memory_order_relaxed);
}

long Fault(const char* op) {
    State& s = state();
    s.counts.Of(op).fetch_add(1, std::memory_order_relaxed);
    if (g_faultsArmed.load(std::memory_order_relaxed) == 0)
        return 0;
    std::lock_guard<std::mutex> lock(s.mutex);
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
    s.live.Of(name).fetch_add(1, std::memory_order_relaxed);
    s.liveTotal.fetch_add(1, std::memory_order_relaxed);
}

void ObjectDied(const char* name) {
    State& s = state();
    s.live.Of(name).fetch_sub(1, std::memory_order_relaxed);
    s.liveTotal.fetch_sub(1, std::memory_order_relaxed);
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
    const std::atomic<long>* counter = seam::state().counts.Find(operation);
    return counter ? counter->load(std::memory_order_relaxed) : 0;
}

void ResetCallCounts() {
    // Zeroed rather than erased, so that the counters found by address stay valid.
    seam::state().counts.Zero();
}

long DrawingCallCount() {
    return seam::g_drawingCalls.load(std::memory_order_relaxed);
}

void StopDrawingAt(std::chrono::steady_clock::time_point moment) {
    // A moment at or beyond the end of time is no stop.
    const int64_t ticks = moment.time_since_epoch().count();
    seam::g_drawingStop.store((std::min)(ticks, seam::kNoDrawingStop - 1),
                              std::memory_order_relaxed);
}

void ClearDrawingStop() {
    seam::g_drawingStop.store(seam::kNoDrawingStop, std::memory_order_relaxed);
}

long StoppedCallCount() {
    return seam::g_stoppedCalls.load(std::memory_order_relaxed);
}

long LiveObjectCount() {
    return seam::state().liveTotal.load(std::memory_order_relaxed);
}

long LiveObjectCount(const char* interfaceName) {
    const std::atomic<long>* counter = seam::state().live.Find(interfaceName);
    return counter ? counter->load(std::memory_order_relaxed) : 0;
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

void PaintClearsAtOnce(bool atOnce) {
    seam::g_clearsAtOnce = atOnce;
}

void ComposeOpaqueBitmaps(bool compose) {
    seam::g_opaqueComposed = compose;
}

long OpaqueBitmapCopies() {
    return seam::g_opaqueCopies.load(std::memory_order_relaxed);
}

BitmapStorage DescribeBitmap(ID2D1Bitmap* bitmap) {
    BitmapStorage storage;
    auto* ours = dynamic_cast<d2d::Bitmap*>(bitmap);
    if (!ours || !ours->tiles())
        return storage;
    const d2d::TileStore& t = *ours->tiles();
    storage.tiled = true;
    storage.readWhole = ours->flatCopy() != nullptr;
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
