// The platform layer's side of the test seams: one Entry at the top of every public
// operation (its call count, injected fault and journal entry), and one live-object count
// in every object. Internal to the platform layer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace platform::seam {

extern std::atomic<bool> g_journalOn;
extern std::atomic<int> g_faultsArmed;

// True while the journal records; callers skip formatting their arguments otherwise.
inline bool JournalOn() {
    return g_journalOn.load(std::memory_order_relaxed);
}

// The moment drawing stops (StopDrawingAt), in steady_clock ticks; kNoDrawingStop when
// drawing goes on.
constexpr int64_t kNoDrawingStop = INT64_MAX;
extern std::atomic<int64_t> g_drawingStop;

// Counts one call that the drawing stop passed over (StoppedCallCount).
void CountStopped();

// Whether a drawing call (or a layout) is passed over because drawing has stopped, which
// counts it: one test of a flag while no stop is set.
inline bool DrawingStopped() {
    const int64_t stop = g_drawingStop.load(std::memory_order_relaxed);
    if (stop == kNoDrawingStop ||
        std::chrono::steady_clock::now().time_since_epoch().count() < stop)
        return false;
    CountStopped();
    return true;
}

// Counts one call of `op` and returns the failure injected for it, or 0.
long Fault(const char* op);
// Counts one drawing call (DrawingCallCount), apart from the calls that can fail.
void CountDrawing();

// Appends one call to the journal, if it records.
void Record(const char* op, const void* object, long result,
            std::initializer_list<double> values = {}, std::string text = {});
void Record(const char* op, const void* object, long result, std::vector<double>&& values,
            std::string&& text);

class Entry;

// How the journal lists the fields of an argument of type T: each family specialises it
// for the structures its entry points take, with
//   static void Put(Entry& entry, const T& value);
template <class T> struct Fields;

// One call of a public operation, as the seams see it, in the way Wine traces an entry
// point in one line: made first thing in the operation, it collects the arguments for the
// journal (Value, Arg, Note), hands out the fault injected for the call (Fault), and
// records the journal entry when it goes out of scope: a temporary records at once, a
// named entry when the operation returns, after whatever the operation recorded itself.
//
// While the journal is off, every collecting call is one test of a flag read at
// construction, and nothing is formatted or allocated; an argument that costs something
// to format goes under `if (entry.Journal())`.
class Entry {
public:
    Entry(const char* op, const void* object) noexcept
        : m_op(op), m_object(object), m_journal(JournalOn()) {}
    ~Entry() {
        if (m_journal)
            Commit();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Whether this call is journaled.
    bool Journal() const { return m_journal; }

    // Counts the call and returns the failure injected for it, or 0. An operation asks
    // once, at the point where its contract lets a call fail (after the checks of its
    // output pointers); an operation that never fails never asks, and is not counted.
    long Fault() const { return seam::Fault(m_op); }
    // Counts the call among the drawing calls that make most of a frame's work (which a
    // caller may budget); they cannot fail, so they are not among the counts of CallCount.
    Entry& CountDrawing() {
        seam::CountDrawing();
        return *this;
    }

    // The journal entry's result: an HRESULT, BOOL, LRESULT, count or mode.
    Entry& Result(long result) {
        m_result = result;
        return *this;
    }
    // Returns `result` after noting it, for `return entry.Return(hr);`.
    template <class R> R Return(R result) {
        m_result = static_cast<long>(result);
        return result;
    }

    // Numeric arguments, in declaration order.
    Entry& Value(double value) {
        if (m_journal)
            m_values.push_back(value);
        return *this;
    }
    Entry& Values(std::initializer_list<double> values) {
        // One value at a time: GCC 12 at -O2 misreads a range insert into the empty
        // vector as a write past its end (-Wstringop-overflow).
        if (m_journal)
            for (double value : values)
                m_values.push_back(value);
        return *this;
    }
    // A structure's fields (Fields<T>); a null pointer adds none, or adds `ifNull` to the
    // text when given.
    template <class T> Entry& Arg(const T& value) {
        if (m_journal)
            Fields<T>::Put(*this, value);
        return *this;
    }
    template <class T> Entry& Arg(const T* value, const char* ifNull = nullptr) {
        if (m_journal) {
            if (value)
                Fields<T>::Put(*this, *value);
            else
                Note(ifNull);
        }
        return *this;
    }

    // Text, appended as given (the caller writes its own separators); null adds nothing.
    Entry& Note(const char* text) {
        if (m_journal && text)
            m_text += text;
        return *this;
    }
    Entry& Note(const std::string& text) {
        if (m_journal)
            m_text += text;
        return *this;
    }
    // printf-style text, formatted only when the call is journaled.
    Entry& Notef(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Records the entry now rather than at the end of its scope: for an operation whose
    // own entry must precede what it does next (a Release before the object's destruction
    // releases what it holds). Later calls record nothing more.
    void Commit() {
        if (!m_journal)
            return;
        m_journal = false;
        Record(m_op, m_object, m_result, std::move(m_values), std::move(m_text));
    }

private:
    const char* m_op;
    const void* m_object;
    bool m_journal;
    long m_result = 0;
    std::vector<double> m_values;
    std::string m_text;
};

// Live-object counting by interface name.
void ObjectBorn(const char* interfaceName);
void ObjectDied(const char* interfaceName);

// COM apartment depth of the calling thread, kept by the COM layer.
int& ThreadComInitCount();

// Whether new render targets start in the aliased antialias mode (StartTargetsAliased).
extern std::atomic<bool> g_targetsStartAliased;
// Whether new bitmap render targets keep their pixels in one surface instead of tiles
// (StoreTargetsFlat).
extern std::atomic<bool> g_targetsFlat;
// Whether new window targets paint a Clear at once instead of when the frame next draws
// (PaintClearsAtOnce).
extern std::atomic<bool> g_clearsAtOnce;
// Whether opaque bitmaps drawn one to one are composed by cairo instead of copied
// (ComposeOpaqueBitmaps), and how many draws were copied (OpaqueBitmapCopies).
extern std::atomic<bool> g_opaqueComposed;
extern std::atomic<long> g_opaqueCopies;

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
