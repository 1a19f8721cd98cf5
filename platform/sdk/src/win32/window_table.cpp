// The handle table. A window handle is the slot index and the slot's generation number
// packed into one value; the generation grows each time a slot is freed, so a handle that
// outlived its window is recognised as dead and never dereferenced.
#include "win32/win32_private.h"

#include <algorithm>
#include <deque>

namespace platform::win32 {

namespace {

constexpr int kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;
// Slots are reused only after this many others have been freed, so that even the
// generation check is rarely the only thing that tells two windows apart.
constexpr size_t kReuseDelay = 256;

struct Slot {
    uint32_t generation = 1;
    std::unique_ptr<Window> window;
};

struct Table {
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
    std::vector<HWND> topLevels;
};

Table& table() {
    // Never destroyed: windows may be looked up during static destruction.
    static Table* t = new Table;
    return *t;
}

HWND MakeHandle(uint32_t index, uint32_t generation) {
    return reinterpret_cast<HWND>((uintptr_t(generation) << kIndexBits) | (uintptr_t(index) + 1));
}

} // namespace

std::mutex& Lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

Window* Find(HWND hwnd) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    uintptr_t low = v & kIndexMask;
    if (low == 0)
        return nullptr;
    Table& t = table();
    size_t index = low - 1;
    if (index >= t.slots.size())
        return nullptr;
    Slot& s = t.slots[index];
    if (!s.window || (v >> kIndexBits) != s.generation)
        return nullptr;
    return s.window.get();
}

Window* FindOrFail(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

Window* Allocate() {
    Table& t = table();
    uint32_t index;
    if (t.freeSlots.size() > kReuseDelay || t.slots.size() > kIndexMask - 1) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& s = t.slots[index];
    s.window = std::make_unique<Window>();
    s.window->self = MakeHandle(index, s.generation);
    return s.window.get();
}

void Free(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w)
        return;
    Table& t = table();
    if (w->parent) {
        if (Window* p = Find(w->parent))
            p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd),
                              p->children.end());
    } else {
        t.topLevels.erase(std::remove(t.topLevels.begin(), t.topLevels.end(), hwnd),
                          t.topLevels.end());
    }
    if (w->cls)
        --w->cls->windows;
    size_t index = (reinterpret_cast<uintptr_t>(hwnd) & kIndexMask) - 1;
    Slot& s = t.slots[index];
    s.window.reset();
    // The generation stays within the bits a handle has for it (64-bit handles).
    s.generation = (s.generation + 1) & 0x7FFFFFFF;
    if (s.generation == 0)
        s.generation = 1;
    t.freeSlots.push_back(static_cast<uint32_t>(index));
}

std::vector<HWND>& TopLevels() {
    return table().topLevels;
}

namespace {
void Collect(HWND hwnd, std::vector<HWND>& out) {
    Window* w = Find(hwnd);
    if (!w)
        return;
    out.push_back(hwnd);
    for (HWND c : w->children)
        Collect(c, out);
}
} // namespace

std::vector<HWND> AllWindowsLocked() {
    std::vector<HWND> out;
    for (HWND h : table().topLevels)
        Collect(h, out);
    return out;
}

bool IsDescendantLocked(HWND parent, HWND child) {
    for (Window* w = Find(child); w; w = Find(w->parent)) {
        if (w->self == parent)
            return true;
        if (!w->parent)
            break;
    }
    return false;
}

POINT ClientOriginLocked(const Window* w) {
    POINT p{0, 0};
    while (w) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        w = w->parent ? Find(w->parent) : nullptr;
    }
    return p;
}

} // namespace platform::win32
