// The platform layer's side of the test seams: every public operation calls Fault before
// it acts and Record after, and every object counts itself while it lives. Internal to
// the platform layer.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>

namespace platform::seam {

extern std::atomic<bool> g_journalOn;
extern std::atomic<int> g_faultsArmed;

// True while the journal records; callers skip formatting their arguments otherwise.
inline bool JournalOn() {
    return g_journalOn.load(std::memory_order_relaxed);
}

// Counts one call of `op` and returns the failure injected for it, or 0.
long Fault(const char* op);

// Appends one call to the journal, if it records.
void Record(const char* op, const void* object, long result,
            std::initializer_list<double> values = {}, std::string text = {});

// Live-object counting by interface name.
void ObjectBorn(const char* interfaceName);
void ObjectDied(const char* interfaceName);

// COM apartment depth of the calling thread, kept by the COM layer.
int& ThreadComInitCount();

// Holds one live-object count for as long as it exists; a member of every platform object.
class LiveObject {
public:
    explicit LiveObject(const char* interfaceName) : m_name(interfaceName) { ObjectBorn(m_name); }
    ~LiveObject() { ObjectDied(m_name); }
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
    const char* name() const { return m_name; }

private:
    const char* m_name;
};

} // namespace platform::seam
